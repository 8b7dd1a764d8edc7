// Diagnostic lines on standard output, one message per line.
#pragma once

#include <string_view>

namespace q3al {

// Prints one line and flushes it, whole, even when several threads print at once.
void print_line(std::string_view text);

// From now on diagnostic lines go to "/dev/null" (the launcher's output is not a terminal).
void silence_diagnostics();

}  // namespace q3al
