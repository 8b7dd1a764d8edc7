// The music controls: the keys in the game and the desktop's media keys, under one gate.
#pragma once

#include <string_view>

#include "core/engine_events.h"
#include "core/steps.h"

namespace q3al {

// How long a reply to the player (a refusal, the state echo) waits after what it answers.
inline constexpr double REPLY_DELAY = 0.1;

// What a music key shows on a map where the keys do nothing.
inline constexpr std::string_view KEY_REFUSAL = "echo Music controls only available for RA3 maps.";

// Whether the music controls act now: in the menus, or on a map known as an arena map.
bool control_gate(const launcher_state& state);

// A music control where the controls do nothing: the game shows why.
void refuse(step_context& step);

// Runs `operation` where the controls act, and refuses it elsewhere.
void control(step_context& step, void (*operation)(step_context&));

// The player operation of a music key.
void (*key_operation(music_key key))(step_context&);

// The desktop's media keys and its play-mode switches.
void on_media_control(step_context& step, const events::media_control& media);

}  // namespace q3al
