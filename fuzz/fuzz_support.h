// What the fuzz targets share: the input as text, and a scratch folder of the process's own for the
// targets that read files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace q3al::fuzz {

inline std::string_view as_text(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// A folder under the temporary folder, made once per process and removed at its end.
const std::filesystem::path& scratch_folder();

// Writes `content` to `name` in the scratch folder; returns its path.
std::filesystem::path write_scratch(const std::string& name, std::string_view content);

// Diagnostic lines go nowhere (the targets run millions of inputs).
void silence();

}  // namespace q3al::fuzz
