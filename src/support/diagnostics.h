// Diagnostic lines on standard output, one message per line. Printing never waits on the
// terminal: lines go into a bounded buffer that a thread of its own writes out, so a terminal held
// by XOFF or a pager that stopped reading never stalls whoever printed.
#pragma once

#include <filesystem>
#include <string_view>

namespace q3al {

// Where diagnostic lines go, one at a time, never waiting on a terminal. The parts that print are
// handed the output they print to: the process's own below, or a test's.
class line_output {
  public:
    virtual ~line_output() = default;
    virtual void print(std::string_view line) = 0;
};

// The process's own output: standard output (and the log of the start) through the bounded buffer
// that print_line fills.
line_output& process_output();

// Queues one line. When the buffer is full the line is dropped, the game's echoed console lines
// ("[GAME] ", "[GAME RAW] ") before the launcher's own; one line in their place says how many of
// each went, and is written as soon as the terminal has taken what came before it.
void print_line(std::string_view text);

// From now on diagnostic lines also go to the file at `path`, created anew (with its folders), so
// that a player who started the launcher without a terminal can read why a start failed. Nothing
// happens when the file cannot be written or `path` is empty.
void begin_start_log(const std::filesystem::path& path);
// The game has started: the log of this start is complete.
void end_start_log();

// From now on diagnostic lines go to "/dev/null" (the launcher's output is not a terminal).
void silence_diagnostics();

// Waits until every line printed so far has been written, at most `seconds`, and not at all once
// the output has taken nothing for half a second (a terminal held by Ctrl+S); true when they have
// been written. The process calls it before it ends.
bool flush_diagnostics(double seconds);

}  // namespace q3al
