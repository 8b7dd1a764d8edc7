// What the fuzz targets share: the input as text. Every target parses from memory: a file written
// for each input would cost more than the parsing it feeds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace q3al::fuzz {

inline std::string_view as_text(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// Diagnostic lines go nowhere (the targets run millions of inputs).
void silence();

}  // namespace q3al::fuzz
