// Why a game that is there cannot be started. The system reports a program whose interpreter is
// missing as if the program itself were ("No such file or directory"), which sends a player looking
// for a file that is right there; the program's first bytes name what is really missing.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace q3al {

// How much of the program is read to find its interpreter: the "#!" line, or an ELF header with
// its program headers and the loader's path, which come first in every linked program.
inline constexpr std::size_t PROGRAM_HEAD_BYTES = 4096;

// What is missing, said for the player, when the program whose first bytes are `head` names an
// interpreter (on its "#!" line) or an ELF loader (its PT_INTERP, in a 32- or 64-bit little-endian
// program) for which `exists` is false; nothing when it names none or that one is there.
std::optional<std::string> missing_interpreter(
    std::string_view head, const std::function<bool(const std::string&)>& exists);

// The same for the program at `path`, read from the file and checked against the file system.
std::optional<std::string> missing_interpreter_of(const std::string& path);

}  // namespace q3al
