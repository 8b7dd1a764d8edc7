// Diagnostic lines on standard output, one message per line.
#pragma once

#include <filesystem>
#include <string_view>

namespace q3al {

// Prints one line and flushes it, whole, even when several threads print at once.
void print_line(std::string_view text);

// From now on diagnostic lines also go to the file at `path`, created anew (with its folders), so
// that a player who started the launcher without a terminal can read why a start failed. Nothing
// happens when the file cannot be written or `path` is empty.
void begin_start_log(const std::filesystem::path& path);
// The game has started: the log of this start is complete.
void end_start_log();

// From now on diagnostic lines go to "/dev/null" (the launcher's output is not a terminal).
void silence_diagnostics();

}  // namespace q3al
