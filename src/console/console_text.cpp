#include "console/console_text.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "support/diagnostics.h"
#include "support/text.h"
#include "support/unicode.h"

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

// Single quotes, or double quotes for a text with a single quote and no double quote in it.
char quote_for(std::string_view text) {
    const bool has_single = text.find('\'') != std::string_view::npos;
    const bool has_double = text.find('"') != std::string_view::npos;
    return (has_single && !has_double) ? '"' : '\'';
}

// Appends the character `c`, written `character`, to a quoted form between `quote`s.
void append_quoted_character(std::string& out, std::string_view character, char32_t c, char quote) {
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
    } else if (c < 0x20 || c == 0x7F || !is_printed_as_is(c)) {
        append_hex_escape(out, c);
    } else {
        out.append(character);
    }
}

bool is_special(char c) { return c == ESC || c == '\b' || static_cast<unsigned char>(c) >= 0x80; }

#if defined(__SSE2__)
// The first byte from `pos` that `mask_of` marks, or the text's size. `mask_of` looks at the 16
// bytes at a position and sets one bit for each byte it is after. The last bytes are taken in one
// load that ends where the text ends, so the text must be at least 16 bytes long.
template <typename MaskOf>
std::size_t first_marked_byte(std::string_view text, std::size_t pos, MaskOf mask_of) {
    for (; pos + 16 <= text.size(); pos += 16) {
        if (const unsigned found = mask_of(text.data() + pos)) return pos + std::countr_zero(found);
    }
    if (pos == text.size()) return pos;
    const std::size_t last = text.size() - 16;
    const unsigned found =
        mask_of(text.data() + last) >> (pos - last);  // without the bytes already seen
    return found != 0 ? pos + std::countr_zero(found) : text.size();
}
#endif

// The position of the next ESC, backspace or non-ASCII byte from `pos`, or the text's size.
// Sixteen bytes at a time where the processor has SSE2 (every x86-64 one does), eight elsewhere:
// the reader runs this over every line of the game's console.
std::size_t find_special(std::string_view text, std::size_t pos) {
#if defined(__SSE2__)
    if (text.size() >= 16) {
        return first_marked_byte(text, pos, [](const char* at) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
            const __m128i special = _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(ESC)),
                                                 _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\b')));
            // The byte mask's own high bits are the bytes beyond ASCII.
            return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(special, bytes)));
        });
    }
#endif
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
                                        ((backspaces - ones) & ~backspaces & highs) |
                                        (word & highs);
            if (found != 0) return pos + static_cast<std::size_t>(std::countr_zero(found) / 8);
        }
    }
    while (pos < text.size() && !is_special(text[pos])) ++pos;
    return pos;
}

bool has_non_ascii(std::string_view text) {
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

// Takes back the last character written to `out[0, size)`, whatever the length of its UTF-8 form;
// returns the new size.
std::size_t erase_last_character(const char* out, std::size_t size) {
    while (size > 0 && (static_cast<unsigned char>(out[size - 1]) & 0xC0) == 0x80) --size;
    return size > 0 ? size - 1 : 0;
}

// Writes `text` without its escape forms to `out`, which has room for all of `text`, copying the
// plain runs between the forms in one go; returns the size written. With `ascii_only` it stops at
// the first byte beyond ASCII and returns npos. `reach` becomes the fewest bytes written just after
// a backspace took one character back (npos when none did).
std::size_t copy_without_escapes(std::string_view text, char* out, bool ascii_only,
                                 std::size_t& reach) {
    std::size_t copied = 0;
    std::size_t size = 0;
    reach = std::string_view::npos;
    for (std::size_t pos = find_special(text, 0); pos < text.size();
         pos = find_special(text, pos)) {
        if (static_cast<unsigned char>(text[pos]) >= 0x80) {
            if (ascii_only) return std::string_view::npos;
            ++pos;  // a character beyond ASCII is plain text
            continue;
        }
        if (text[pos] == '\b') {
            std::memcpy(out + size, text.data() + copied, pos - copied);
            size = erase_last_character(out, size + pos - copied);
            reach = std::min(reach, size);
            // An erase sequence takes back one character in all: the space it writes goes again.
            pos += escape_length(text, pos) == 3 ? 3 : 1;
            copied = pos;
            continue;
        }
        const std::size_t length = escape_length(text, pos);
        // An operating-system command can run over bytes beyond ASCII; decoding may drop them
        // and so move the terminator, so such a line goes the long way.
        if (ascii_only && has_non_ascii(text.substr(pos, length))) return std::string_view::npos;
        if (length == 0) {
            ++pos;  // an ESC or backspace that starts no form stays
            continue;
        }
        std::memcpy(out + size, text.data() + copied, pos - copied);
        size += pos - copied;
        pos += length;
        copied = pos;
    }
    std::memcpy(out + size, text.data() + copied, text.size() - copied);
    return size + text.size() - copied;
}

}  // namespace

std::size_t next_line_feed(std::string_view bytes, std::size_t pos) {
#if defined(__SSE2__)
    // Console lines are short, and a library search pays more to start than to scan one.
    if (bytes.size() >= 16) {
        const std::size_t found = first_marked_byte(bytes, pos, [](const char* at) {
            const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
            return static_cast<unsigned>(
                _mm_movemask_epi8(_mm_cmpeq_epi8(chunk, _mm_set1_epi8('\n'))));
        });
        return found == bytes.size() ? std::string_view::npos : found;
    }
#endif
    return bytes.find('\n', pos);
}

std::string_view console_text_from_raw(std::string_view raw, std::string& scratch,
                                       std::size_t* reach) {
    // The buffer only ever grows, so that the reader's settles at the size of its longest line.
    if (scratch.size() < raw.size()) scratch.resize(raw.size());
    // Most console lines are plain ASCII, which needs no decoding; a byte beyond ASCII sends the
    // line the long way, decoded first (which only drops bytes, so the buffer is large enough).
    std::size_t reached = 0;
    std::size_t size = copy_without_escapes(raw, scratch.data(), true, reached);
    if (size == std::string_view::npos) {
        const std::string decoded = decode_utf8_lossy(raw);
        if (scratch.size() < decoded.size()) scratch.resize(decoded.size());
        size = copy_without_escapes(decoded, scratch.data(), false, reached);
    }
    if (reach != nullptr) *reach = reached;
    return trim(std::string_view(scratch.data(), size));
}

console_prompt remove_console_prompt(std::string_view& line, bool tty_console) {
    if (line.starts_with("tty]")) {
        line.remove_prefix(4);
        return console_prompt::tty;
    }
    if (!tty_console && line.starts_with("]")) {
        line.remove_prefix(1);
        return console_prompt::bracket;
    }
    return console_prompt::none;
}

std::optional<std::string_view> terminal_text_from_raw(std::string_view raw, std::string& scratch,
                                                       bool& tty_console) {
    std::string_view after_prompt = raw;
    const console_prompt prompt = remove_console_prompt(after_prompt, tty_console);
    if (prompt == console_prompt::tty) tty_console = true;
    const std::size_t prompt_size = raw.size() - after_prompt.size();
    std::size_t reach = 0;
    std::string_view text = console_text_from_raw(raw, scratch, &reach);
    if (text.empty()) return std::nullopt;
    if (prompt_size > 0 && (reach == std::string_view::npos || reach >= prompt_size)) {
        // The prompt still stands in front: the line was printed past the console, or it is the
        // player's typing after the prompt.
        text.remove_prefix(prompt_size);
    } else if (tty_console && text.starts_with("tty]")) {
        // ioquake3 prints a typed command after its prompt once it has erased the typing.
        text.remove_prefix(4);
    }
    return text;
}

std::string quoted_raw_form(std::string_view bytes) {
    const char quote = quote_for(bytes);
    std::string out(1, quote);
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        std::size_t length = 0;
        for (std::size_t n = 1; n <= 4 && pos + n <= bytes.size(); ++n) {
            if (decode_utf8_strict(bytes.substr(pos, n))) {
                length = n;
                break;
            }
        }
        if (length == 0) {
            append_hex_escape(out, static_cast<unsigned char>(bytes[pos]));
            ++pos;
            continue;
        }
        const std::string_view character = bytes.substr(pos, length);
        std::size_t at = 0;
        append_quoted_character(out, character, next_code_point(character, at), quote);
        pos += length;
    }
    out += quote;
    return out;
}

void echo_console_line(const std::string& line, std::string_view raw, const console_echo& echo,
                       line_output& output) {
    if (echo.debug) output.print("[GAME] " + line);
    if (echo.rawdebug) output.print("[GAME RAW] " + quoted_raw_form(raw));
}

}  // namespace q3al
