// Text helpers shared by every module. Texts are UTF-8 std::strings throughout.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace q3al {

// Decodes bytes as UTF-8, dropping every byte that is not part of a well-formed sequence.
std::string decode_utf8_lossy(std::string_view bytes);

// Decodes bytes as UTF-8; nothing when any byte sequence is malformed.
std::optional<std::string> decode_utf8_strict(std::string_view bytes);

// The whitespace set used wherever a text is trimmed or split into words.
bool is_whitespace(char32_t c);

std::string_view trim(std::string_view text);
std::vector<std::string> split_words(std::string_view text);

// Unicode lower-casing with the full case mapping.
std::string to_lower(std::string_view text);

// Splits a text into lines ending at LF, CR LF or a lone CR; a final line end opens no new line.
std::vector<std::string_view> split_lines(std::string_view text);

inline char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
// Whether `text` begins with `prefix`, ASCII letters compared without their case; `prefix` is
// written in lower case.
bool starts_with_ignoring_case(std::string_view text, std::string_view prefix);
inline bool contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

// The game's colour codes: a caret and the character after it. The console's answers colour with
// a digit only; the descriptions of mods may pair the caret with any character but a line feed.
// Pairs are taken from the left, so a caret that is the second character of one starts none.
enum class colour_codes { digit_only, any_character };
std::string without_colour_codes(std::string_view text, colour_codes which);

// Truth values as the game console is told them.
inline const char* truth_text(bool value) { return value ? "True" : "False"; }

// The shortest text that reads back as the same value: plain decimal with at least one digit
// after the point for magnitudes in [1e-4, 1e16), exponent notation otherwise (0.5, 1e-05).
std::string float_text(double value);

// The text as a terminal may be shown it: every control character (C0, DEL and C1, line breaks
// included) is spelled out as \x and two hexadecimal digits (\u and four for C1), so that no name
// read from a file can ring, move the cursor or begin an escape sequence. Other bytes stay.
std::string printable(std::string_view text);

// Decodes one code point at `pos`; `pos` moves past it. The text must be valid UTF-8.
char32_t next_code_point(std::string_view text, std::size_t& pos);
void append_utf8(std::string& out, char32_t c);

}  // namespace q3al
