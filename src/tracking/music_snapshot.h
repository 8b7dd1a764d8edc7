// The music as the desktop sees it, made from the state after a step.
#pragma once

#include "state/music_snapshot.h"

namespace q3al {

music_snapshot snapshot_music(const launcher_state& state);

}  // namespace q3al
