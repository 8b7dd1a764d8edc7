#include "music/music_output.h"

namespace q3al {

// SDL_mixer's MIX_MAX_VOLUME, here without the library for builds that have none.
constexpr int MIXER_MAX_VOLUME = 128;

int mixer_volume(double fraction) {
    if (!(fraction < 1.0)) return MIXER_MAX_VOLUME;  // also infinity and not-a-number
    if (!(fraction > 0.0)) return 0;
    return static_cast<int>(fraction * MIXER_MAX_VOLUME);
}

}  // namespace q3al
