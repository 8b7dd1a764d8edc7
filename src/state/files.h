// Reading a whole file, and paths from and to the program's UTF-8 texts.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace q3al {

// The file's bytes; nothing when it is missing, a folder, or cannot be read.
std::optional<std::string> read_file_bytes(const std::string& path);

// A path from a UTF-8 text and back. Plain `std::string` conversions use the ANSI code page on
// Windows, which would garble names outside it (a user name in the lock file's name, say).
std::filesystem::path utf8_path(std::string_view text);
std::string utf8_text(const std::filesystem::path& path);

}  // namespace q3al
