// Following the game from its console lines: which mod, whether a map is loaded, whether it is an
// arena map. Lines in; player decisions, questions and replies out.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "core/answers.h"
#include "core/controls.h"
#include "core/engine_events.h"
#include "core/key_bindings.h"
#include "core/map_following.h"
#include "core/steps.h"

namespace q3al {

// Acts on one line of the engine's console, or an answer handed over as one.
void handle_engine_event(step_context& step, const engine_event& e);

// The timers of the game-following, and those of the player, when they fall due.
void on_timer(step_context& step, const timer_purpose& purpose);

struct volume_error : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The value of the answer to "s_musicVolume" ("0.25^7", colour codes allowed) read as a number.
// Only plain decimal numbers are read: words for infinity or not-a-number and underscores fail
// with volume_error, like any other text.
double parse_music_volume_value(const std::string& value);

}  // namespace q3al
