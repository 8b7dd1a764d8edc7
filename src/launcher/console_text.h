// Turning the game's console output into lines: framing, escape removal, the prompt, the echo.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace q3al {

// Removes the terminal escape forms the engine's console writes (cursor save/restore, control
// sequences, operating-system commands, other two-character escapes, backspace-space-backspace).
std::string strip_ansi(std::string_view text);
void strip_ansi(std::string_view text, std::string& out);  // appends to `out`

// The line between quotes with its non-printable characters escaped, as "[GAME RAW] " shows it.
std::string quoted_form(std::string_view line);

// Decodes, strips and trims one raw line (without its line feed); empty when nothing is left.
std::string console_line_from_raw(std::string_view raw);
// The same into `line`, whose storage is reused from line to line by the reader.
void console_line_from_raw(std::string_view raw, std::string& line);

// The console prompt in front of a line read through the pseudo-terminal: "]" for the classic
// console, "tty]" for ioquake3-based clients.
enum class console_prompt { none, bracket, tty };

// Removes one prompt from the front of the line and says which it was.
console_prompt remove_console_prompt(std::string& line);

// Accumulates bytes and hands out every complete line (without its line feed); bytes after the
// last line feed wait for the next read.
class line_framer {
public:
    template <typename OnLine>
    void feed(std::string_view bytes, OnLine&& on_line) {
        std::size_t start = 0;
        for (std::size_t newline = bytes.find('\n'); newline != std::string_view::npos;
             newline = bytes.find('\n', start)) {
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

// The echo asked for anywhere in the launcher's argument vector, the program path included.
// The pseudo-terminal reader takes the flags as written; the Windows reader in any letter case.
console_echo echo_requested(const std::vector<std::string>& argv, bool ignore_case);

void echo_console_line(const std::string& line, const console_echo& echo);

}  // namespace q3al
