#include <stdexcept>

#include "support/private_module.h"
#include "support/unicode_calls.h"

// Linked into the program only where ICU is (the tests); the launcher has it from its module.
extern "C" __attribute__((weak)) const q3al::unicode_calls* q3al_unicode_calls();

namespace q3al {

namespace {

const unicode_calls* load_unicode_calls() {
    if (q3al_unicode_calls != nullptr) return q3al_unicode_calls();
    using entry_function = const unicode_calls* (*)();
    try {
        return reinterpret_cast<entry_function>(
            private_module_entry("q3a-launcher-unicode.so", UNICODE_CALLS_ENTRY, "ICU"))();
    } catch (const std::runtime_error&) {
        return nullptr;  // the simple mappings stand in
    }
}

}  // namespace

const unicode_calls* unicode_library() {
    // Tried once: a text that is not ASCII may come in every console line.
    static const unicode_calls* const calls = load_unicode_calls();
    return calls;
}

}  // namespace q3al
