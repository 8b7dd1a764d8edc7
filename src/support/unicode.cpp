#include "support/unicode.h"

#include "support/text.h"
#include "support/unicode_calls.h"

namespace q3al {

// Without ICU (its module missing from a broken installation): ASCII letters are lowered, C1
// controls, surrogates and the line and paragraph separators are not printed as they are, and
// every character outside ASCII has "?" for its nearest ASCII.

std::string unicode_to_lower(std::string_view utf8) {
    if (const unicode_calls* icu = unicode_library()) return icu->to_lower(utf8);
    std::string out(utf8);
    for (char& c : out) c = ascii_lower(c);
    return out;
}

bool is_printed_as_is(char32_t c) {
    if (const unicode_calls* icu = unicode_library()) return icu->printed_as_is(c);
    return !(c >= 0x80 && c <= 0x9F) && !(c >= 0xD800 && c <= 0xDFFF) && c != 0x2028 &&
           c != 0x2029 && c <= 0x10FFFF;
}

std::string nearest_ascii(std::string_view utf8) {
    if (const unicode_calls* icu = unicode_library()) return icu->nearest_ascii(utf8);
    std::string out;
    for (std::size_t pos = 0; pos < utf8.size();) {
        const char32_t c = next_code_point(utf8, pos);
        out += c <= 0x7F ? static_cast<char>(c) : '?';
    }
    return out;
}

bool unicode_is_icu() { return unicode_library() != nullptr; }

}  // namespace q3al
