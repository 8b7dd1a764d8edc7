// The mod: each load of the user-interface module asks the game which mod runs, and the answer
// switches the music on (any mod folder whose name begins with "arena") or off.
#pragma once

#include <string>

#include "core/steps.h"

namespace q3al {

// In the menus: no map loaded, none loading, none waiting for the mod answer to be followed.
bool in_menus(const launcher_state& state);

// The user-interface module has loaded: the player is in the menus, and the mod is asked for.
void on_ui_loaded(step_context& step);

// The game's answer to "fs_game".
void on_mod_answer(step_context& step, const std::string& mod);

// The keys' bindings, once each time the mod becomes active.
void bind_keys_when_due(step_context& step);

}  // namespace q3al
