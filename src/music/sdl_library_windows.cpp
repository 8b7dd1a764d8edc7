#include "music/sdl_calls.h"

namespace q3al {

// The Windows program links SDL2 and SDL2_mixer statically: it stays one file, and the libraries
// load with it.
const sdl_calls& sdl_library() { return *q3al_sdl_calls(); }

}  // namespace q3al
