// Windows builds without ICU's headers: the ICU that Windows 10 (version 1903 and later) carries as
// icu.dll, loaded from the system folder only; where it is missing, the system's own simple case
// mapping and character types, which differ from ICU only in rare cases (the full mappings of "İ"
// and a final sigma, a few format characters).
#include <windows.h>

#include <cstdint>
#include <string>

#include "support/unicode.h"
#include "support/windows_text.h"

namespace q3al {

namespace {

using to_lower_function = std::int32_t(__cdecl*)(wchar_t*, std::int32_t, const wchar_t*, std::int32_t, const char*,
                                                 int*);
using char_type_function = std::int8_t(__cdecl*)(std::int32_t);

struct system_icu {
    to_lower_function to_lower = nullptr;
    char_type_function char_type = nullptr;

    system_icu() {
        HMODULE icu = ::LoadLibraryExW(L"icu.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        if (icu == nullptr) return;
        to_lower = reinterpret_cast<to_lower_function>(reinterpret_cast<void (*)()>(::GetProcAddress(icu, "u_strToLower")));
        char_type = reinterpret_cast<char_type_function>(reinterpret_cast<void (*)()>(::GetProcAddress(icu, "u_charType")));
        if (to_lower == nullptr || char_type == nullptr) to_lower = nullptr, char_type = nullptr;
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

}  // namespace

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
