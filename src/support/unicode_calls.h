// ICU's services as one table. On Linux ICU comes with a module of its own
// (q3a-launcher-unicode.so) that is loaded at the first text that is not ASCII: ICU and its data
// take a few milliseconds to load, and most starts never need them before the game runs.
#pragma once

#include <string>
#include <string_view>

namespace q3al {

struct unicode_calls {
    std::string (*to_lower)(std::string_view utf8);
    bool (*printed_as_is)(char32_t c);
    std::string (*nearest_ascii)(std::string_view utf8);
};

// The table, loaded at the first call and kept; nothing when it cannot be loaded, and then the
// simple mappings stand in (unicode.h says which). A program that links ICU itself (the tests)
// uses its own.
const unicode_calls* unicode_library();

inline constexpr const char* UNICODE_CALLS_ENTRY = "q3al_unicode_calls";

}  // namespace q3al

// The module's entry point, found by the name UNICODE_CALLS_ENTRY.
extern "C" const q3al::unicode_calls* q3al_unicode_calls();
