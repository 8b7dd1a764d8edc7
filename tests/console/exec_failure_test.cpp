/*
 * Checks what missing_interpreter_of returns for a file's path: a sentence naming the interpreter
 * or ELF loader that is missing, or nothing. Each fixture is written to a temporary folder as a
 * script, a small ELF image or plain text, and the result is compared with the sentence expected.
 * The images are built in memory by elf_program, which sets their fields through put, so both word
 * sizes are covered without a linker.
 */
#include "console/exec_failure.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "harness/temp_dir.h"

namespace q3al {
namespace {

// Writes the low `size` bytes of `value` lowest byte first, whatever the host's byte order: 62 in
// two bytes becomes 0x3E 0x00. The string must already reach to at + size, as indexing does not
// make it grow.
void put(std::string& bytes, std::size_t at, std::uint64_t value, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i)
        bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// The first bytes of a dynamically linked little-endian program as a linker lays them out: the ELF
// header, one program header (PT_INTERP) and the loader's path it points to.
std::string elf_program(bool is_32_bit, const std::string& loader) {
    const std::size_t header = is_32_bit ? 52 : 64, entry = is_32_bit ? 32 : 56,
                      word = is_32_bit ? 4 : 8;
    std::string bytes(header + entry, '\0');
    // The magic number, the class (32 or 64 bits), little-endian, version 1.
    const char ident[] = {'\x7f', 'E', 'L', 'F', is_32_bit ? '\1' : '\2', '\1', '\1'};
    bytes.replace(0, sizeof ident, ident, sizeof ident);
    put(bytes, 16, 2, 2);                                          // an executable
    put(bytes, 18, is_32_bit ? 3 : 62, 2);                         // i386, x86-64
    put(bytes, is_32_bit ? 28 : 32, header, word);                 // the program headers' offset
    put(bytes, is_32_bit ? 42 : 54, entry, 2);                     // their size
    put(bytes, is_32_bit ? 44 : 56, 1, 2);                         // their number
    put(bytes, header, 3, 4);                                      // PT_INTERP
    // The path is appended only on return, so the present size is its offset: 52 + 32 = 84 for 32
    // bits, 64 + 56 = 120 for 64.
    put(bytes, header + (is_32_bit ? 4 : 8), bytes.size(), word);  // where the path is
    put(bytes, header + (is_32_bit ? 16 : 32), loader.size() + 1, word);  // its size
    return bytes + loader + '\0';
}

TEST(ExecFailure, SaysWhichInterpreterOrLoaderIsMissing) {
    test::temp_dir folder;
    const std::string present = folder.write("interpreter", "").string();
    struct fixture {
        std::string name;
        std::string content;
        std::optional<std::string> missing;
    };
    // A nullopt expects no message. The program cut short keeps its whole 64-byte ELF header but
    // only 6 of the 56 bytes of the program header, so the loader's path cannot be found.
    const std::vector<fixture> fixtures = {
        {"script", "#!/usr/bin/nonexistent-shell\nexec engine\n",
         "its interpreter /usr/bin/nonexistent-shell (named on its #! line) is missing"},
        {"script with an argument", "#! \t/nonexistent/env -S sh\n",
         "its interpreter /nonexistent/env (named on its #! line) is missing"},
        {"script that runs", "#!" + present + "\n", std::nullopt},
        {"32-bit program", elf_program(true, "/nonexistent/ld-linux.so.2"),
         "the ELF loader /nonexistent/ld-linux.so.2 it asks for is missing (a 32-bit game needs "
         "the 32-bit C "
         "library)"},
        {"64-bit program", elf_program(false, "/nonexistent/ld-linux-x86-64.so.2"),
         "the ELF loader /nonexistent/ld-linux-x86-64.so.2 it asks for is missing (a 64-bit game "
         "needs the 64-bit "
         "C library)"},
        {"program that runs", elf_program(false, present), std::nullopt},
        {"program cut short", elf_program(false, "/nonexistent/ld.so").substr(0, 70), std::nullopt},
        {"no program", "not a program\n", std::nullopt},
    };
    for (const fixture& f : fixtures) {
        EXPECT_EQ(missing_interpreter_of(folder.write(f.name, f.content).string()), f.missing)
            << f.name;
    }
    // A path where no file exists gives no message either.
    EXPECT_EQ(missing_interpreter_of((folder / "nothing here").string()), std::nullopt);
}

}  // namespace
}  // namespace q3al
