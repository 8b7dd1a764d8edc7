// Following the game from its console lines: which mod, whether a map is loaded, whether it is an
// arena map. Lines in; player decisions, questions and replies out.
#pragma once

#include <string_view>

#include <stdexcept>
#include <string>

#include "core/engine_events.h"
#include "core/key_bindings.h"
#include "core/steps.h"

namespace q3al {

// What a music key shows on a map where the keys do nothing.
inline constexpr std::string_view KEY_REFUSAL = "echo Music controls only available for RA3 maps.";

// Whether the music controls act now: in the menus, or on a map known as an arena map.
bool control_gate(const launcher_state& state);

// The desktop's media keys and its play-mode switches.
void on_media_control(step_context& step, const events::media_control& media);

// Acts on one line of the engine's console, or an answer handed over as one.
void handle_engine_event(step_context& step, const engine_event& e);

// The writer's notice that the game has read a question's text, or that it was dropped unread.
void on_text_read(step_context& step, const events::text_read& notice);

// A list file read for an answer: the verdict on the map it was read for.
void on_list_read(step_context& step, const events::list_read& read);

// The timers of the game-following, and those of the player, when they fall due.
void on_timer(step_context& step, const timer_purpose& purpose);

struct volume_error : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The value of a setting answer such as "s_musicVolume" is:"0.25^7" default:"0.25^7" read as a
// number (0 when the line holds no quoted value). Only plain decimal numbers are read: words for
// infinity or not-a-number and underscores fail with volume_error, like any other text.
double parse_music_volume(const std::string& line);

// The same for the value of the answer alone ("0.25^7", colour codes allowed).
double parse_music_volume_value(const std::string& value);

}  // namespace q3al
