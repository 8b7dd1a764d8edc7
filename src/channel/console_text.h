// Turning the game's console output into lines: framing, escape removal, the prompt, the echo.
#pragma once

#include <string>
#include <string_view>

namespace q3al {

// What becomes of an erase sequence (backspace, space, backspace). The classic console draws its
// "]" prompt and erases it before every line it prints, and its lines are read with the erase
// sequences removed by themselves. The ioquake3 console erases its "tty]" prompt and the
// command text it has echoed so far before every line; its lines only come out right when each
// erase sequence also takes the character in front of it, as a terminal shows them.
enum class erase_mode { remove, apply };

// Removes the terminal escape forms the engine's console writes (cursor save/restore, control
// sequences, operating-system commands, other two-character escapes, backspace-space-backspace).
std::string strip_ansi(std::string_view text, erase_mode erases = erase_mode::remove);
// The same, appended to `out`.
void strip_ansi(std::string_view text, std::string& out, erase_mode erases = erase_mode::remove);

// The line between quotes with its non-printable characters escaped, as "[GAME RAW] " shows it.
std::string quoted_form(std::string_view line);

// Decodes, strips and trims one raw line (without its line feed); empty when nothing is left.
std::string console_line_from_raw(std::string_view raw, erase_mode erases = erase_mode::remove);
// The same as a view into `scratch`, a buffer the reader reuses from line to line.
std::string_view console_text_from_raw(std::string_view raw, std::string& scratch,
                                       erase_mode erases = erase_mode::remove);

// The console prompt in front of a line read through the pseudo-terminal: "]" for the classic
// console, "tty]" for ioquake3-based clients.
enum class console_prompt { none, bracket, tty };

// Removes one prompt from the front of the line and says which it was. Once the console is known
// to be the ioquake3 one, whose lines are read with the prompt already erased, only a "tty]" that
// was not erased (text written past the console) is removed: a "]" there is part of the line.
console_prompt remove_console_prompt(std::string_view& line, bool tty_console = false);

// The position of the next line feed from `pos`, or npos.
std::size_t next_line_feed(std::string_view bytes, std::size_t pos);

// Accumulates bytes and hands out every complete line (without its line feed); bytes after the
// last line feed wait for the next read.
class line_framer {
  public:
    template <typename OnLine>
    void feed(std::string_view bytes, OnLine&& on_line) {
        std::size_t start = 0;
        for (std::size_t newline = next_line_feed(bytes, 0); newline != std::string_view::npos;
             newline = next_line_feed(bytes, start)) {
            if (pending_.empty()) {
                on_line(bytes.substr(start, newline - start));
            } else {
                pending_.append(bytes.substr(start, newline - start));
                on_line(std::string_view(pending_));
                pending_.clear();
            }
            start = newline + 1;
        }
        pending_.append(bytes.substr(start));
    }

  private:
    std::string pending_;
};

// What the reader echoes: "[GAME] " lines with --debug, "[GAME RAW] " lines with --rawdebug.
struct console_echo {
    bool debug = false;
    bool rawdebug = false;
};

void echo_console_line(const std::string& line, const console_echo& echo);

}  // namespace q3al
