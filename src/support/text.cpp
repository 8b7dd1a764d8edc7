/*
 * Works on UTF-8 text byte by byte and code point by code point. The two decoders check raw bytes
 * against the well-formed sequences, one dropping what is bad and the other refusing the whole
 * text. The functions that trim, split into words and strip colour codes step through text with
 * next_code_point(), which checks only that enough bytes are left, so they rely on text that has
 * been through a decoder. trim() and split_lines() return views into the caller's text, which has
 * to outlive them.
 */
#include "support/text.h"

#include "support/unicode.h"

namespace q3al {

namespace {

// Length of the well-formed UTF-8 sequence at `pos`, or 0 when the byte there starts none.
std::size_t utf8_sequence_length(std::string_view s, std::size_t pos) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char lead = byte(pos);
    // 0x80 to 0xC1 match no branch below and give 0: continuation bytes cannot lead, and 0xC0 and
    // 0xC1 could only start overlong forms.
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;   // no overlong forms
        if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
    } else {
        return 0;
    }
    // This comes before any later byte is read, so a sequence cut off by the end of the text
    // counts as malformed instead of being read past the end.
    if (pos + length > s.size()) return 0;
    if (byte(pos + 1) < low || byte(pos + 1) > high) return 0;
    for (std::size_t i = 2; i < length; ++i) {
        if (byte(pos + i) < 0x80 || byte(pos + i) > 0xBF) return 0;
    }
    return length;
}

}  // namespace

// Bad bytes vanish without a replacement character: E2 82 41 loses E2, since 41 cannot end its
// sequence, then the stray 82, and leaves "A".
std::string decode_utf8_lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        // Plain ASCII runs are by far the most common; copy them without looking further.
        std::size_t run = pos;
        while (run < bytes.size() && static_cast<unsigned char>(bytes[run]) < 0x80) ++run;
        out.append(bytes.data() + pos, run - pos);
        pos = run;
        if (pos == bytes.size()) break;
        const std::size_t length = utf8_sequence_length(bytes, pos);
        if (length == 0) {
            ++pos;  // drop the stray byte; its continuation bytes are dropped in turn
        } else {
            out.append(bytes.data() + pos, length);
            pos += length;
        }
    }
    return out;
}

// One malformed sequence anywhere refuses the whole text; an empty text is valid and comes back
// empty.
std::optional<std::string> decode_utf8_strict(std::string_view bytes) {
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        const std::size_t length = utf8_sequence_length(bytes, pos);
        if (length == 0) return std::nullopt;
        pos += length;
    }
    return std::string(bytes);
}

std::string printable(std::string_view text) {
    const auto is_control = [&](std::size_t i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x20 || byte == 0x7F) return true;
        // U+0080 to U+009F are stored as C2 followed by a byte equal to the code point. Other
        // characters led by C2, such as U+00A0, are no controls and stay.
        return byte == 0xC2 && i + 1 < text.size() &&
               static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(text[i + 1]) <= 0x9F;
    };
    std::size_t first = 0;
    while (first < text.size() && !is_control(first)) ++first;
    if (first == text.size()) return std::string(text);  // the common case: nothing to spell out

    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out(text.substr(0, first));
    for (std::size_t i = first; i < text.size(); ++i) {
        if (!is_control(i)) {
            out += text[i];
            continue;
        }
        auto byte = static_cast<unsigned char>(text[i]);
        if (byte == 0xC2) {
            // Moving on to the second byte here consumes the pair; without it that byte would be
            // copied raw on the next turn.
            byte = static_cast<unsigned char>(text[++i]);
            out += "\\u00";
        } else {
            out += "\\x";
        }
        out += hex[byte >> 4];
        out += hex[byte & 0x0F];
    }
    return out;
}

bool is_whitespace(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20) || c == 0x85 || c == 0xA0 ||
           c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 ||
           c == 0x202F || c == 0x205F || c == 0x3000;
}

// Reads the code point at `pos` and moves `pos` past it. `pos` has to be inside the text. Every
// path moves at least one byte on, so loops built on this come to an end.
char32_t next_code_point(std::string_view text, std::size_t& pos) {
    const auto b = [&](std::size_t i) { return static_cast<char32_t>(static_cast<unsigned char>(text[i])); };
    const char32_t lead = b(pos);
    if (lead < 0x80) {
        pos += 1;
        return lead;
    }
    if (lead < 0xE0 && pos + 1 < text.size()) {
        // The lead's marker bits are masked off and each continuation byte adds six bits: C3 A9
        // gives 3 << 6 | 0x29, which is U+00E9.
        const char32_t c = ((lead & 0x1F) << 6) | (b(pos + 1) & 0x3F);
        pos += 2;
        return c;
    }
    if (lead < 0xF0 && pos + 2 < text.size()) {
        const char32_t c = ((lead & 0x0F) << 12) | ((b(pos + 1) & 0x3F) << 6) | (b(pos + 2) & 0x3F);
        pos += 3;
        return c;
    }
    if (pos + 3 < text.size()) {
        const char32_t c = ((lead & 0x07) << 18) | ((b(pos + 1) & 0x3F) << 12) |
                           ((b(pos + 2) & 0x3F) << 6) | (b(pos + 3) & 0x3F);
        pos += 4;
        return c;
    }
    pos += 1;  // a truncated sequence: never produced by the decoders above
    return 0xFFFD;
}

// The reverse of next_code_point(): U+20AC becomes E2 82 AC. Surrogates and values above U+10FFFF
// are not checked for and would give malformed UTF-8.
void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

namespace {

// Start of the whitespace run that ends the text.
std::size_t trailing_whitespace_start(std::string_view text) {
    std::size_t end = text.size();
    while (end > 0) {
        // Steps back over continuation bytes (10xxxxxx) to the lead, because a character can only
        // be decoded from its first byte.
        std::size_t start = end - 1;
        while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
        std::size_t pos = start;
        if (!is_whitespace(next_code_point(text, pos))) break;
        end = start;
    }
    return end;
}

}  // namespace

namespace {

// Has to agree with is_whitespace() below 0x80, or trim() would give different results on its two
// paths.
bool is_ascii_whitespace(unsigned char c) { return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20); }

}  // namespace

std::string_view trim(std::string_view text) {
    // Plain ASCII ends, the usual case, are settled without decoding.
    while (!text.empty() && static_cast<unsigned char>(text.front()) < 0x80 &&
           is_ascii_whitespace(static_cast<unsigned char>(text.front()))) {
        text.remove_prefix(1);
    }
    while (!text.empty() && static_cast<unsigned char>(text.back()) < 0x80 &&
           is_ascii_whitespace(static_cast<unsigned char>(text.back()))) {
        text.remove_suffix(1);
    }
    // With ASCII at both ends, neither is whitespace any more and the work is done. A non-ASCII
    // byte at either end may belong to a wider space such as U+00A0, so both ends are then
    // decoded.
    if (text.empty() || (static_cast<unsigned char>(text.front()) < 0x80 &&
                         static_cast<unsigned char>(text.back()) < 0x80)) {
        return text;
    }
    std::size_t begin = 0;
    // ASCII spaces are met here again, since they can stand behind a wide one: U+00A0, space, "a"
    // leaves "a".
    while (begin < text.size()) {
        std::size_t next = begin;
        if (!is_whitespace(next_code_point(text, next))) break;
        begin = next;
    }
    text.remove_prefix(begin);
    return text.substr(0, trailing_whitespace_start(text));
}

std::vector<std::string> split_words(std::string_view text) {
    std::vector<std::string> words;
    std::string word;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t start = pos;
        if (is_whitespace(next_code_point(text, pos))) {
            if (!word.empty()) words.push_back(std::move(word));
            // A moved-from string holds no promised value, so it is cleared before the next word
            // is gathered.
            word.clear();
        } else {
            word.append(text.substr(start, pos - start));
        }
    }
    if (!word.empty()) words.push_back(std::move(word));
    return words;
}

// ASCII text is lowered byte by byte; a single byte of 0x80 or more sends the whole text to
// unicode_to_lower().
std::string to_lower(std::string_view text) {
    bool ascii = true;
    for (char c : text) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (ascii) {
        std::string out(text);
        for (char& c : out) c = ascii_lower(c);
        return out;
    }
    return unicode_to_lower(text);
}

// Empty lines inside the text are kept, but a line end at the very end opens no further line:
// "a\r\n\r\nb\n" gives "a", "" and "b", and an empty text gives none.
std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\n' && text[i] != '\r') continue;
        lines.push_back(text.substr(start, i - start));
        // CR LF is one line end; without this skip the LF would add an empty line.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        start = i + 1;
    }
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

std::string without_colour_codes(std::string_view text, colour_codes which) {
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t start = pos;
        const char32_t c = next_code_point(text, pos);
        // A caret that ends the text has nothing to pair with and is kept.
        if (c == U'^' && pos < text.size()) {
            const char next = text[pos];
            // With digit_only, "^^1" becomes "^": the first caret stays and "^1" goes. Otherwise
            // "^^" is the pair and "1" is left. A caret before a line feed never pairs, so line
            // ends survive.
            const bool pairs = which == colour_codes::digit_only ? (next >= '0' && next <= '9') : next != '\n';
            if (pairs) {
                // Steps over a whole code point, not one byte, so a multi-byte character after the
                // caret leaves no stray continuation bytes.
                next_code_point(text, pos);  // the pair goes; a caret as its second character too
                continue;
            }
        }
        out.append(text.substr(start, pos - start));
    }
    return out;
}

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        // Only the text's side is lowered, so `prefix` has to be given in lower case already.
        if (ascii_lower(text[i]) != prefix[i]) return false;
    }
    return true;
}

}  // namespace q3al
