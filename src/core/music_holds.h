// When the music may start: a start waits for the game's music volume the first time, and a
// track's own end waits for the verdict on a map that is loading. The holds are phases of the
// music (phase::held); these are their rules.
#pragma once

#include <optional>

#include "core/steps.h"

namespace q3al {

// The start held for `reason`, if the music is held for it.
const phase::held* held_for(const launcher_state& state, hold_reason reason);

// Starts the music, or holds the start back while the game's music volume has never been told
// and is being asked for. A start held for the map's verdict goes now.
void start_music(step_context& step, held_start start);

// The game's volume is known (or was waited for long enough): a start held for it goes.
void release_held_start(step_context& step);

// The game has read the volume question: the held start waits for its answer from now.
void wait_for_volume(step_context& step);

// A start held for `reason` (any when none is named) is given up: nothing starts, and nothing
// sounded while it was held.
void drop_held_start(launcher_state& state, std::optional<hold_reason> reason = std::nullopt);

// The music stops, and no held start may bring it back.
void silence(step_context& step);

// Music that sounds, is on its way or is held: a paused track is left paused.
bool music_on(const launcher_state& state);

}  // namespace q3al
