#include <cstdio>

#include "support/standard_output.h"

namespace q3al {

// The launcher is a windowed program there: its standard output is a file or a pipe when it has
// one at all, never a terminal that a player can hold.
bool write_standard_output(std::string_view bytes) {
    const bool whole = std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size();
    return std::fflush(stdout) == 0 && whole;
}

}  // namespace q3al
