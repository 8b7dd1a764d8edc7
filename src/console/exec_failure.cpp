#include "console/exec_failure.h"

#include <cstdint>
#include <filesystem>
#include <fstream>

namespace q3al {

namespace {

// A little-endian number of `size` bytes at `at`, or nothing beyond the end of `bytes`.
std::optional<std::uint64_t> little_endian(std::string_view bytes, std::uint64_t at,
                                           std::size_t size) {
    if (at > bytes.size() || bytes.size() - at < size) return std::nullopt;
    std::uint64_t value = 0;
    for (std::size_t i = size; i-- > 0;) {
        value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    }
    return value;
}

// The interpreter on a "#!" line, read as the kernel reads it: after any blanks, up to the next
// blank or the line's end.
std::optional<std::string> script_interpreter(std::string_view head) {
    if (!head.starts_with("#!")) return std::nullopt;
    const std::string_view line = head.substr(2, head.find('\n') - 2);
    const std::size_t start = line.find_first_not_of(" \t");
    if (start == std::string_view::npos) return std::nullopt;
    const std::size_t end = line.find_first_of(std::string_view(" \t\0", 3), start);
    return std::string(line.substr(start, end == std::string_view::npos ? end : end - start));
}

struct elf_loader {
    std::string path;
    bool is_32_bit;
};

// The path in the program header of type PT_INTERP, which names the loader the kernel starts for
// a dynamically linked program.
std::optional<elf_loader> loader_of(std::string_view head) {
    constexpr std::uint64_t PT_INTERP = 3;
    constexpr std::string_view MAGIC("\x7f\x45\x4c\x46", 4);  // 0x7F, then "ELF"
    // Only a little-endian program (byte 5) is read.
    if (!head.starts_with(MAGIC) || head.size() < 6 || head[5] != 1) return std::nullopt;
    const bool is_32_bit = head[4] == 1;
    if (!is_32_bit && head[4] != 2) return std::nullopt;
    // Where the ELF header keeps the program headers, and where a program header keeps its type,
    // the offset of its contents and their size.
    const std::size_t word = is_32_bit ? 4 : 8;
    const auto table = little_endian(head, is_32_bit ? 0x1C : 0x20, word);
    const auto entry_size = little_endian(head, is_32_bit ? 0x2A : 0x36, 2);
    const auto entries = little_endian(head, is_32_bit ? 0x2C : 0x38, 2);
    if (!table || !entry_size || !entries) return std::nullopt;
    for (std::uint64_t i = 0; i < *entries; ++i) {
        const std::uint64_t entry = *table + i * *entry_size;
        const auto type = little_endian(head, entry, 4);
        if (!type) return std::nullopt;
        if (*type != PT_INTERP) continue;
        const auto offset = little_endian(head, entry + (is_32_bit ? 4 : 8), word);
        const auto size = little_endian(head, entry + (is_32_bit ? 16 : 32), word);
        if (!offset || !size || *offset > head.size() || head.size() - *offset < *size) {
            return std::nullopt;
        }
        std::string path(head.substr(*offset, *size));
        path.resize(path.find('\0') == std::string::npos ? path.size() : path.find('\0'));
        if (path.empty()) return std::nullopt;
        return elf_loader{path, is_32_bit};
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> missing_interpreter(
    std::string_view head, const std::function<bool(const std::string&)>& exists) {
    if (const auto interpreter = script_interpreter(head)) {
        if (exists(*interpreter)) return std::nullopt;
        return "its interpreter " + *interpreter + " (named on its #! line) is missing";
    }
    if (const auto loader = loader_of(head)) {
        if (exists(loader->path)) return std::nullopt;
        const std::string bits = loader->is_32_bit ? "32" : "64";
        return "the ELF loader " + loader->path + " it asks for is missing (a " + bits +
               "-bit game needs the " + bits + "-bit C library)";
    }
    return std::nullopt;
}

std::optional<std::string> missing_interpreter_of(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::string head(PROGRAM_HEAD_BYTES, '\0');
    file.read(head.data(), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<std::size_t>(file.gcount()));
    return missing_interpreter(head, [](const std::string& named) {
        std::error_code error;
        return std::filesystem::exists(named, error);
    });
}

}  // namespace q3al
