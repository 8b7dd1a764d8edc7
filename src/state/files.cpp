#include "state/files.h"

#include <filesystem>
#include <fstream>
#include <iterator>

namespace q3al {

std::filesystem::path utf8_path(std::string_view text) { return std::filesystem::path(std::u8string(text.begin(), text.end())); }

std::string utf8_text(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

std::optional<std::string> read_file_bytes(const std::string& path) {
    std::error_code error;
    if (std::filesystem::is_directory(utf8_path(path), error)) return std::nullopt;
    std::ifstream in(utf8_path(path), std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return bytes;
}

}  // namespace q3al
