// Turning the game's console output into lines: framing, escape removal, the prompt, the echo.
#pragma once

#include "support/diagnostics.h"

#include <optional>
#include <string>
#include <string_view>

namespace q3al {

// The bytes as they came from the game between quotes, as "[GAME RAW] " shows them: characters
// that do not print are escaped, and a byte that is no part of a UTF-8 character is written as \x
// and two hexadecimal digits.
std::string quoted_raw_form(std::string_view bytes);

// Decodes one raw line (without its line feed), removes the terminal escape forms the engine's
// console writes (cursor save/restore, control sequences, operating-system commands, other
// two-character escapes), applies its backspaces and trims it, as a view into `scratch`, a buffer
// the reader reuses from line to line; empty when nothing is left. The text is read as a terminal
// draws it: each backspace takes back the character before it (a character, not a byte), wherever
// in the line it comes. The console draws its prompt ("]", or "tty]" with ioquake3) after every
// print and erases it, with the command text typed so far, before the next; Quake3e prints one
// line in several pieces and so draws and erases its prompt in the middle of the line
// ("mapname   ]\b \boa_dm1"). Only a terminal's reading gives every such line as the player sees
// it. When `reach` is given it is set to the fewest bytes the line held just after a backspace
// (npos without one): the text up to there was never taken back.
std::string_view console_text_from_raw(std::string_view raw, std::string& scratch,
                                       std::size_t* reach = nullptr);

// The console prompt in front of a line read through the pseudo-terminal: "]" for the classic
// console, "tty]" for ioquake3-based clients.
enum class console_prompt { none, bracket, tty };

// Removes one prompt from the front of the line and says which it was. Once the console is known
// to be the ioquake3 one, only "tty]" is its prompt: a "]" there is part of the line.
console_prompt remove_console_prompt(std::string_view& line, bool tty_console = false);

// A raw line read through the pseudo-terminal as the console shows it, without the prompt in
// front: the prompt the line begins with is removed when it still stands, not when the line's own
// backspaces took it back ("]\b \b]\nexttrack" is the key's line "]\nexttrack"). On the
// ioquake3 console a "tty]" left in front (the engine's echo of a typed command) goes too.
// `tty_console` says whether the console is known to be ioquake3's, and is set once its prompt is
// seen. Nothing when the line is empty before the prompt is removed: a prompt alone is an empty
// line.
std::optional<std::string_view> terminal_text_from_raw(std::string_view raw, std::string& scratch,
                                                       bool& tty_console);

// The position of the next line feed from `pos`, or npos.
std::size_t next_line_feed(std::string_view bytes, std::size_t pos);

// The longest console line kept, in bytes as read. The engine's own lines are short (its console
// keeps 255 characters a line), but a server's or a script's output can run on without a line end,
// or end its lines with CR alone, and must not make the launcher grow without bound.
inline constexpr std::size_t MAX_CONSOLE_LINE = 64 * 1024;

// Accumulates bytes and hands out every complete line (without its line feed) to
// `on_line(raw, cut)`; bytes after the last line feed wait for the next read. Of a line longer
// than MAX_CONSOLE_LINE only the first MAX_CONSOLE_LINE bytes are kept and handed on, with `cut`
// set; the rest, up to its line feed, is dropped as it comes.
class line_framer {
  public:
    template <typename OnLine>
    void feed(std::string_view bytes, OnLine&& on_line) {
        std::size_t start = 0;
        for (std::size_t newline = next_line_feed(bytes, 0); newline != std::string_view::npos;
             newline = next_line_feed(bytes, start)) {
            const std::string_view line = bytes.substr(start, newline - start);
            if (pending_.empty()) {
                on_line(line.substr(0, MAX_CONSOLE_LINE), line.size() > MAX_CONSOLE_LINE);
            } else {
                keep(line);
                on_line(std::string_view(pending_), cut_);
                pending_.clear();
                cut_ = false;
            }
            start = newline + 1;
        }
        keep(bytes.substr(start));
    }

  private:
    void keep(std::string_view bytes) {
        const std::size_t room = MAX_CONSOLE_LINE - pending_.size();
        if (bytes.size() > room) cut_ = true;
        pending_.append(bytes.substr(0, room));
    }

    std::string pending_;
    bool cut_ = false;  // the pending line has lost bytes beyond MAX_CONSOLE_LINE
};

// What a line cut at MAX_CONSOLE_LINE carries at its end when it is handed on, so that the echo
// shows it, and no rule takes the kept start for a whole line of its own.
inline constexpr std::string_view CUT_LINE_MARK = " [cut]";

// What the reader echoes: "[GAME] " lines with --debug, "[GAME RAW] " lines with --rawdebug.
struct console_echo {
    bool debug = false;
    bool rawdebug = false;
};

// Echoes a line handed on: "[GAME] " and the line, "[GAME RAW] " and the bytes it was read from.
void echo_console_line(const std::string& line, std::string_view raw, const console_echo& echo,
                       line_output& output);

}  // namespace q3al
