#include "music/sdl_calls.h"
#include "support/private_module.h"

// Linked into the program only where the libraries are (the tests); the launcher has it from its
// module.
extern "C" __attribute__((weak)) const q3al::sdl_calls* q3al_sdl_calls();

namespace q3al {

namespace {

const sdl_calls* load_sdl_calls() {
    if (q3al_sdl_calls != nullptr) return q3al_sdl_calls();
    using entry_function = const sdl_calls* (*)();
    return reinterpret_cast<entry_function>(
        private_module_entry("q3a-launcher-music.so", SDL_CALLS_ENTRY, "the music libraries"))();
}

}  // namespace

const sdl_calls& sdl_library() {
    // A failed load throws, and the next call tries again.
    static const sdl_calls* const calls = load_sdl_calls();
    return *calls;
}

}  // namespace q3al
