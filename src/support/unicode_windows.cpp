// Windows builds without ICU's headers: the ICU that Windows 10 (version 1903 and later) carries as
// icu.dll, loaded from the system folder only; where it is missing, the system's own simple case
// mapping and character types, which differ from ICU only in rare cases (the full mappings of "İ"
// and a final sigma, a few format characters). The nearest ASCII of a text comes from the system's
// ICU's transliteration where the system has it, else from the system's own decomposition, which
// takes the accents off Latin letters but writes no other script in Latin.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "support/unicode.h"
#include "support/windows_text.h"

namespace q3al {

namespace {

using to_lower_function = std::int32_t(__cdecl*)(wchar_t*, std::int32_t, const wchar_t*, std::int32_t, const char*,
                                                 int*);
using char_type_function = std::int8_t(__cdecl*)(std::int32_t);
// utrans_openU and utrans_transUChars: the transliteration, with ICU's error codes
// as ints and its parse error unused (ICU takes none for it).
using trans_open_function = void*(__cdecl*)(const wchar_t*, std::int32_t, int, const wchar_t*,
                                            std::int32_t, void*, int*);
using trans_function = void(__cdecl*)(const void*, wchar_t*, std::int32_t*, std::int32_t,
                                      std::int32_t, std::int32_t*, int*);

template <typename Function>
Function icu_function(HMODULE icu, const char* name) {
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(::GetProcAddress(icu, name)));
}

struct system_icu {
    to_lower_function to_lower = nullptr;
    char_type_function char_type = nullptr;
    trans_function transliterate = nullptr;
    void* ascii_rules = nullptr;  // "Any-Latin; Latin-ASCII", kept for the process's life

    system_icu() {
        HMODULE icu = ::LoadLibraryExW(L"icu.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        if (icu == nullptr) return;
        to_lower = icu_function<to_lower_function>(icu, "u_strToLower");
        char_type = icu_function<char_type_function>(icu, "u_charType");
        if (to_lower == nullptr || char_type == nullptr) to_lower = nullptr, char_type = nullptr;
        const auto open = icu_function<trans_open_function>(icu, "utrans_openU");
        transliterate = icu_function<trans_function>(icu, "utrans_transUChars");
        if (open == nullptr || transliterate == nullptr) return;
        const std::wstring id = L"Any-Latin; Latin-ASCII";
        int error = 0;
        ascii_rules = open(id.data(), static_cast<std::int32_t>(id.size()), 0, nullptr, 0,
                           nullptr, &error);
        if (error > 0) ascii_rules = nullptr;
    }
    bool loaded() const { return to_lower != nullptr; }
};

const system_icu& the_system_icu() {
    static const system_icu icu;
    return icu;
}

std::wstring icu_lower(const system_icu& icu, const std::wstring& text) {
    std::wstring out(text.size() + 16, L'\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
        int error = 0;
        const std::int32_t size = icu.to_lower(out.data(), static_cast<std::int32_t>(out.size()), text.data(),
                                               static_cast<std::int32_t>(text.size()), "", &error);
        if (error <= 0) {
            out.resize(static_cast<std::size_t>(size));
            return out;
        }
        out.assign(static_cast<std::size_t>(size), L'\0');  // too small: once more with the size asked for
    }
    return text;
}

std::wstring system_lower(const std::wstring& text) {
    if (text.empty()) return text;
    const int size = ::LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_LOWERCASE, text.data(), static_cast<int>(text.size()),
                                     nullptr, 0, nullptr, nullptr, 0);
    std::wstring out(static_cast<std::size_t>(size > 0 ? size : 0), L'\0');
    if (size <= 0 || ::LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_LOWERCASE, text.data(), static_cast<int>(text.size()),
                                     out.data(), size, nullptr, nullptr, 0) == 0) {
        return text;
    }
    return out;
}

// ICU's general categories by number: space, line and paragraph separators, control, format,
// private use, surrogate; and unassigned.
constexpr std::int8_t UNASSIGNED = 0;
bool category_printed_as_is(std::int8_t category) { return category != UNASSIGNED && (category < 12 || category > 18); }

bool is_format_character(char32_t c) {
    return c == 0xAD || (c >= 0x600 && c <= 0x605) || c == 0x61C || c == 0x6DD || c == 0x70F || c == 0x180E ||
           (c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) || (c >= 0x2060 && c <= 0x2064) ||
           (c >= 0x2066 && c <= 0x206F) || c == 0xFEFF || (c >= 0xFFF9 && c <= 0xFFFB) || c == 0xE0001 ||
           (c >= 0xE0020 && c <= 0xE007F);
}

bool is_private_use(char32_t c) {
    return (c >= 0xE000 && c <= 0xF8FF) || (c >= 0xF0000 && c <= 0xFFFFD) || (c >= 0x100000 && c <= 0x10FFFD);
}

bool system_printed_as_is(char32_t c) {
    if (c >= 0xD800 && c <= 0xDFFF) return false;
    if (is_private_use(c) || is_format_character(c)) return false;
    if (c > 0xFFFF) return c <= 0x10FFFF;
    const wchar_t unit = static_cast<wchar_t>(c);
    WORD type = 0;
    if (!::GetStringTypeW(CT_CTYPE1, &unit, 1, &type)) return true;
    if (!(type & C1_DEFINED) || (type & C1_CNTRL)) return false;
    return !(type & C1_SPACE);
}

// The Latin letters that no decomposition takes to ASCII, with their usual spelling in it.
const char* latin_spelling(wchar_t c) {
    switch (c) {
        case L'\u00DF':
            return "ss";
        case L'\u00C6':
            return "AE";
        case L'\u00E6':
            return "ae";
        case L'\u0152':
            return "OE";
        case L'\u0153':
            return "oe";
        case L'\u00D8':
            return "O";
        case L'\u00F8':
            return "o";
        case L'\u0141':
            return "L";
        case L'\u0142':
            return "l";
        case L'\u0110':
        case L'\u00D0':
            return "D";
        case L'\u0111':
        case L'\u00F0':
            return "d";
        case L'\u00DE':
            return "TH";
        case L'\u00FE':
            return "th";
        default:
            return nullptr;
    }
}

// The system ICU's transliteration, one text at a time (a transliterator keeps scratch state);
// nothing when it fails.
std::optional<std::wstring> icu_ascii(const system_icu& icu, const std::wstring& text) {
    static std::mutex one_at_a_time;
    std::lock_guard hold(one_at_a_time);
    // A letter of another script may take several Latin ones ("東" is "dong"): room for eight
    // each, and once more with four times that when it was not enough.
    std::size_t room = text.size() * 8 + 16;
    for (int attempt = 0; attempt < 2; ++attempt, room *= 4) {
        std::wstring out(room, L'\0');
        std::copy(text.begin(), text.end(), out.begin());
        std::int32_t length = static_cast<std::int32_t>(text.size());
        std::int32_t limit = length;
        int error = 0;
        icu.transliterate(icu.ascii_rules, out.data(), &length,
                          static_cast<std::int32_t>(out.size()), 0, &limit, &error);
        if (error <= 0) {
            out.resize(static_cast<std::size_t>(length));
            return out;
        }
    }
    return std::nullopt;
}

// Without ICU's transliteration: the system's compatibility decomposition ("é" is "e" and an
// accent, "ﬁ" is "fi"), with the accents and other non-spacing marks left out.
std::string decomposed_ascii(std::string_view utf8) {
    std::wstring wide = widen(utf8);
    const system_icu& icu = the_system_icu();
    if (icu.ascii_rules != nullptr) {
        if (std::optional<std::wstring> ascii = icu_ascii(icu, wide)) wide = std::move(*ascii);
    }
    std::wstring decomposed = wide;
    const int size =
        ::NormalizeString(NormalizationKD, wide.data(), static_cast<int>(wide.size()), nullptr, 0);
    if (size > 0) {
        decomposed.assign(static_cast<std::size_t>(size), L'\0');
        const int written = ::NormalizeString(
            NormalizationKD, wide.data(), static_cast<int>(wide.size()), decomposed.data(), size);
        decomposed.resize(written > 0 ? static_cast<std::size_t>(written) : 0);
        if (written <= 0) decomposed = wide;
    }
    std::string out;
    for (std::size_t i = 0; i < decomposed.size(); ++i) {
        const wchar_t c = decomposed[i];
        if (c <= 0x7F) {
            out += static_cast<char>(c);
            continue;
        }
        WORD type = 0;
        if (::GetStringTypeW(CT_CTYPE3, &c, 1, &type) && (type & C3_NONSPACING)) continue;
        if (const char* spelling = latin_spelling(c)) {
            out += spelling;
            continue;
        }
        // A character outside the basic plane is a surrogate pair, and one "?".
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < decomposed.size()) ++i;
        out += '?';
    }
    return out;
}

}  // namespace

std::string nearest_ascii(std::string_view utf8) {
    for (const char c : utf8) {
        if (static_cast<unsigned char>(c) > 0x7F) return decomposed_ascii(utf8);
    }
    return std::string(utf8);
}

std::string unicode_to_lower(std::string_view utf8) {
    const system_icu& icu = the_system_icu();
    const std::wstring wide = widen(utf8);
    return narrow(icu.loaded() ? icu_lower(icu, wide) : system_lower(wide));
}

bool is_printed_as_is(char32_t c) {
    if (c == U' ') return true;
    const system_icu& icu = the_system_icu();
    if (icu.loaded()) return category_printed_as_is(icu.char_type(static_cast<std::int32_t>(c)));
    return system_printed_as_is(c);
}

bool unicode_is_icu() { return the_system_icu().loaded(); }

}  // namespace q3al
