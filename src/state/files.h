// Reading a whole file.
#pragma once

#include <optional>
#include <string>

namespace q3al {

// The file's bytes; nothing when it is missing, a folder, or cannot be read.
std::optional<std::string> read_file_bytes(const std::string& path);

}  // namespace q3al
