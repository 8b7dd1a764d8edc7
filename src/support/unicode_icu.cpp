/*
 * Serves the three calls of the Unicode table through ICU, and hands out that table from the one
 * exported function; the rest has internal linkage and is reached only through its pointers. Texts
 * come in as UTF-8, are worked on as ICU's UTF-16 strings and go back as UTF-8 or ASCII. The
 * transliterator is the only state that changes between calls.
 */
#include <unicode/locid.h>
#include <unicode/translit.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <memory>
#include <mutex>

#include "support/unicode_calls.h"

namespace q3al {

namespace {

// Made once, on first use: building the rules takes a few milliseconds. A transliterator keeps
// scratch state of its own while it works, so one text at a time goes through it.
struct ascii_transliterator {
    std::mutex mutex;
    std::unique_ptr<icu::Transliterator> rules;

    ascii_transliterator() {
        UErrorCode status = U_ZERO_ERROR;
        rules.reset(
            icu::Transliterator::createInstance("Any-Latin; Latin-ASCII", UTRANS_FORWARD, status));
        if (U_FAILURE(status)) rules.reset();  // ICU without its data: every letter becomes "?"
    }
};

bool is_ascii(std::string_view text) {
    for (const char c : text) {
        if (static_cast<unsigned char>(c) > 0x7F) return false;
    }
    return true;
}

std::string nearest_ascii(std::string_view utf8) {
    // ASCII text returns before the transliterator is built or its lock taken.
    if (is_ascii(utf8)) return std::string(utf8);
    icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(
        icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
    static ascii_transliterator transliterator;
    if (transliterator.rules) {
        std::lock_guard hold(transliterator.mutex);
        transliterator.rules->transliterate(unicode);
    }
    std::string out;
    // Steps by code point, not UTF-16 unit, so a character left as a surrogate pair gives one "?":
    // from 0 the index moves to 2.
    for (int32_t i = 0; i < unicode.length(); i = unicode.moveIndex32(i, 1)) {
        const UChar32 c = unicode.char32At(i);
        out += c <= 0x7F ? static_cast<char>(c) : '?';
    }
    return out;
}

std::string unicode_to_lower(std::string_view utf8) {
    icu::UnicodeString unicode =
        icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
    // The root locale keeps the result independent of the user's language; Turkish rules would
    // lower "I" to a dotless "ı".
    unicode.toLower(icu::Locale::getRoot());
    std::string out;
    unicode.toUTF8String(out);
    return out;
}

bool is_printed_as_is(char32_t c) {
    // The plain space is itself a space separator, so it must be let through before the switch,
    // which turns down others such as U+00A0.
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

}  // namespace

}  // namespace q3al

extern "C" const q3al::unicode_calls* q3al_unicode_calls() {
    static const q3al::unicode_calls calls{&q3al::unicode_to_lower, &q3al::is_printed_as_is,
                                           &q3al::nearest_ascii};
    return &calls;
}
