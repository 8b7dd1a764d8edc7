// The launcher's standard output, written with the system's own calls.
#pragma once

#include <string_view>

namespace q3al {

// Writes all of `bytes`, waiting as long as the output takes them; false when the output fails
// (a closed pipe, a terminal that has hung up). Never goes through the C library's buffered
// standard output, so nothing is left there for the end of the process to flush.
bool write_standard_output(std::string_view bytes);

}  // namespace q3al
