#include "launcher/console_text.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "state/diagnostics.h"
#include "state/text.h"

namespace q3al {

namespace {

constexpr char ESC = '\x1b';
constexpr char BEL = '\x07';

bool in_range(char c, int low, int high) {
    const int value = static_cast<unsigned char>(c);
    return value >= low && value <= high;
}

// Length of the escape form starting at `pos` (which holds ESC or a backspace), or 0.
std::size_t escape_length(std::string_view s, std::size_t pos) {
    const std::size_t n = s.size();
    if (s[pos] == '\b') return (pos + 2 < n && s[pos + 1] == ' ' && s[pos + 2] == '\b') ? 3 : 0;
    if (pos + 1 >= n) return 0;
    const char kind = s[pos + 1];
    if (kind == '7' || kind == '8') return 2;
    if (kind == '[') {
        std::size_t end = pos + 2;
        while (end < n && in_range(s[end], 0x30, 0x3F)) ++end;
        while (end < n && in_range(s[end], 0x20, 0x2F)) ++end;
        if (end < n && in_range(s[end], 0x40, 0x7E)) return end + 1 - pos;
        return 0;  // an unfinished control sequence stays; "[" starts no other form
    }
    if (kind == ']') {
        for (std::size_t end = pos + 2; end < n; ++end) {
            if (s[end] == BEL) return end + 1 - pos;
            if (s[end] == ESC && end + 1 < n && s[end + 1] == '\\') return end + 2 - pos;
        }
        return 2;  // unterminated: only ESC "]" goes, as another two-character escape
    }
    if (in_range(kind, 0x40, 0x5A) || in_range(kind, 0x5C, 0x5F)) return 2;
    return 0;
}

// Unicode general categories that are not printed as they are.
bool is_printable(char32_t c) {
    if (c == U' ') return true;
    switch (u_charType(static_cast<UChar32>(c))) {
        case U_CONTROL_CHAR:
        case U_FORMAT_CHAR:
        case U_SURROGATE:
        case U_PRIVATE_USE_CHAR:
        case U_UNASSIGNED:
        case U_LINE_SEPARATOR:
        case U_PARAGRAPH_SEPARATOR:
        case U_SPACE_SEPARATOR:
            return false;
        default:
            return true;
    }
}

void append_hex_escape(std::string& out, char32_t c) {
    static constexpr char digits[] = "0123456789abcdef";
    int width = 8;
    if (c <= 0xFF) {
        out += "\\x";
        width = 2;
    } else if (c <= 0xFFFF) {
        out += "\\u";
        width = 4;
    } else {
        out += "\\U";
    }
    for (int shift = (width - 1) * 4; shift >= 0; shift -= 4) out += digits[(c >> shift) & 0xF];
}

bool is_special(char c) { return c == ESC || c == '\b' || static_cast<unsigned char>(c) >= 0x80; }

// The position of the next ESC, backspace or non-ASCII byte from `pos`, or the text's size.
// Eight bytes at a time: the reader runs this over every line of the game's console.
std::size_t find_special(std::string_view text, std::size_t pos) {
    constexpr std::uint64_t ones = 0x0101010101010101ULL;
    constexpr std::uint64_t highs = 0x8080808080808080ULL;
    if constexpr (std::endian::native == std::endian::little) {
        for (; pos + 8 <= text.size(); pos += 8) {
            std::uint64_t word;
            std::memcpy(&word, text.data() + pos, 8);
            const std::uint64_t escapes = word ^ (ones * 0x1B);
            const std::uint64_t backspaces = word ^ (ones * 0x08);
            // A byte that is zero in `escapes` or `backspaces`, or has its high bit set; the lowest
            // one found this way is always a real match.
            const std::uint64_t found = ((escapes - ones) & ~escapes & highs) |
                                        ((backspaces - ones) & ~backspaces & highs) | (word & highs);
            if (found != 0) return pos + static_cast<std::size_t>(std::countr_zero(found) / 8);
        }
    }
    while (pos < text.size() && !is_special(text[pos])) ++pos;
    return pos;
}

// Takes back the last character written, whatever the length of its UTF-8 form.
void erase_last_character(std::string& out) {
    while (!out.empty() && (static_cast<unsigned char>(out.back()) & 0xC0) == 0x80) out.pop_back();
    if (!out.empty()) out.pop_back();
}

// Appends `text` to `out` without its escape forms, copying the plain runs between them in one
// go. With `ascii_only` it stops at the first byte beyond ASCII and returns false.
bool copy_without_escapes(std::string_view text, std::string& out, erase_mode erases, bool ascii_only) {
    std::size_t copied = 0;
    for (std::size_t pos = find_special(text, 0); pos < text.size(); pos = find_special(text, pos)) {
        if (static_cast<unsigned char>(text[pos]) >= 0x80) {
            if (ascii_only) return false;
            ++pos;  // a character beyond ASCII is plain text
            continue;
        }
        const std::size_t length = escape_length(text, pos);
        if (length == 0) {
            ++pos;  // an ESC or backspace that starts no form stays
            continue;
        }
        out.append(text.substr(copied, pos - copied));
        if (erases == erase_mode::apply && text[pos] == '\b') erase_last_character(out);
        pos += length;
        copied = pos;
    }
    out.append(text.substr(copied));
    return true;
}

}  // namespace

std::string strip_ansi(std::string_view text, erase_mode erases) {
    std::string out;
    strip_ansi(text, out, erases);
    return out;
}

void strip_ansi(std::string_view text, std::string& out, erase_mode erases) {
    copy_without_escapes(text, out, erases, false);
}

std::string quoted_form(std::string_view line) {
    const bool has_single = line.find('\'') != std::string_view::npos;
    const bool has_double = line.find('"') != std::string_view::npos;
    const char quote = (has_single && !has_double) ? '"' : '\'';
    std::string out(1, quote);
    std::size_t pos = 0;
    while (pos < line.size()) {
        const std::size_t start = pos;
        const char32_t c = next_code_point(line, pos);
        if (c == U'\\') {
            out += "\\\\";
        } else if (c == static_cast<char32_t>(quote)) {
            out += '\\';
            out += quote;
        } else if (c == U'\t') {
            out += "\\t";
        } else if (c == U'\n') {
            out += "\\n";
        } else if (c == U'\r') {
            out += "\\r";
        } else if (c < 0x20 || c == 0x7F || !is_printable(c)) {
            append_hex_escape(out, c);
        } else {
            out.append(line.substr(start, pos - start));
        }
    }
    out += quote;
    return out;
}

std::string console_line_from_raw(std::string_view raw, erase_mode erases) {
    std::string line;
    console_line_from_raw(raw, line, erases);
    return line;
}

void console_line_from_raw(std::string_view raw, std::string& line, erase_mode erases) {
    line.clear();
    // Most console lines are plain ASCII, which needs no decoding; a byte beyond ASCII sends the
    // line the long way, decoded first.
    if (!copy_without_escapes(raw, line, erases, true)) {
        line.clear();
        strip_ansi(decode_utf8_lossy(raw), line, erases);
    }
    const std::string_view trimmed = trim(line);
    const std::size_t front = static_cast<std::size_t>(trimmed.data() - line.data());
    line.resize(front + trimmed.size());
    if (front > 0) line.erase(0, front);
}

console_prompt remove_console_prompt(std::string& line, bool tty_console) {
    if (starts_with(line, "tty]")) {
        line.erase(0, 4);
        return console_prompt::tty;
    }
    if (!tty_console && starts_with(line, "]")) {
        line.erase(0, 1);
        return console_prompt::bracket;
    }
    return console_prompt::none;
}

console_echo echo_requested(const std::vector<std::string>& argv, bool ignore_case) {
    console_echo echo;
    for (const std::string& arg : argv) {
        std::string flag = arg;
        if (ignore_case) {
            for (char& c : flag) {
                if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            }
        }
        echo.debug = echo.debug || flag == "--debug";
        echo.rawdebug = echo.rawdebug || flag == "--rawdebug";
    }
    return echo;
}

void echo_console_line(const std::string& line, const console_echo& echo) {
    if (echo.debug) print_line("[GAME] " + line);
    if (echo.rawdebug) print_line("[GAME RAW] " + quoted_form(line));
}

}  // namespace q3al
