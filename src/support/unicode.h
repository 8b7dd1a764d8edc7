// The Unicode services the launcher needs, from ICU: full lower-casing, the question whether a
// character is printed as it is, and the nearest ASCII of a text.
#pragma once

#include <string>
#include <string_view>

namespace q3al {

// The full lower-case mapping of well-formed UTF-8 text (root locale): "İ" becomes "i" and a
// combining dot, a final capital sigma becomes "ς".
std::string unicode_to_lower(std::string_view utf8);

// Whether the character's general category is printed as it is: not a control, format, surrogate,
// private-use, unassigned or separator character (a plain space excepted).
bool is_printed_as_is(char32_t c);

// The text in printable ASCII, for the game's console, which takes nothing else: each character
// becomes its nearest ASCII by ICU's "Any-Latin; Latin-ASCII" ("Café" -> "Cafe", "東京" ->
// "dong jing"), and what has none becomes "?". ASCII stays as it is, control characters included.
// Well-formed UTF-8 in; a byte that is no part of a UTF-8 character becomes "?" too.
std::string nearest_ascii(std::string_view utf8);

// Whether these come from ICU itself. A Windows build without ICU's headers falls back to the
// system's simple case mapping and character types when the system's ICU is missing (Windows
// before 10 version 1903, or wine).
bool unicode_is_icu();

}  // namespace q3al
