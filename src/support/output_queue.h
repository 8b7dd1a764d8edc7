// The lines printed and not yet written, in their order, within a bound: what the output thread
// of the diagnostics takes its writes from. Decides only what is kept; it never waits and writes
// nothing itself.
#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>

namespace q3al {

// The game's console echoed ("[GAME] ", "[GAME RAW] ") is the first to go when the terminal does
// not keep up: it can come in any amount, and a player can read the game's console in the game.
// The launcher's own lines (its "[DEBUG] " lines and the two plain messages) say what it decided,
// and are kept before any echo.
enum class line_kind { own, echo };
line_kind kind_of(std::string_view line);

struct output_limits {
    std::size_t echo_bytes;   // echoes waiting, at most
    std::size_t total_bytes;  // everything waiting, at most: the rest is kept for the own lines
};

// A piece of output for the writer, in order.
struct output_batch {
    std::string terminal;   // for the terminal, each line with its line end
    std::string start_log;  // the part of it that goes to the log of the start
    bool closes_start_log = false;
    std::size_t echo_bytes = 0;  // handed back to written() once it has left
    std::size_t total_bytes = 0;

    bool empty() const { return terminal.empty() && !closes_start_log; }
};

class output_queue {
  public:
    explicit output_queue(output_limits limits) : limits_(limits) {}

    // Keeps a line, or drops it when its kind has no room left; false when dropped. Lines dropped
    // are told in their place by one line, which says how many echoes and how many of the
    // launcher's own lines went.
    bool push(std::string_view line, bool to_start_log);
    // The log of the start is complete once the lines before this have been written.
    void close_start_log();

    // Takes lines from the front, up to about `max_bytes` and at most up to the log's closing.
    output_batch take(std::size_t max_bytes);
    // The batch has been written (or given up on): its room is free again.
    void written(const output_batch& batch);

    bool empty() const { return pieces_.empty(); }

  private:
    struct piece {
        enum class what { lines, dropped, closes_log };
        explicit piece(what t, line_kind k = line_kind::own, bool log = false)
            : type(t), kind(k), to_start_log(log) {}

        what type;
        line_kind kind;
        bool to_start_log;
        std::string text;  // lines: each with its line end
        std::size_t dropped_echoes = 0;
        std::size_t dropped_own = 0;
    };

    output_limits limits_;
    std::deque<piece> pieces_;
    std::size_t echo_bytes_ = 0;   // waiting or being written
    std::size_t total_bytes_ = 0;  // likewise
};

// The line that tells what was dropped.
std::string dropped_notice(std::size_t echoes, std::size_t own);

}  // namespace q3al
