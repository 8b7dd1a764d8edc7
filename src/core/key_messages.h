// What each music key would show the player if it were pressed now, made from the state after a
// step. Where the game reads no typed commands (Windows) the keys show it from files written
// ahead, so that a press shows its own outcome at once instead of the one before.
#pragma once

#include "core/key_bindings.h"
#include "core/launcher_state.h"

namespace q3al {

key_messages messages_of_keys(const launcher_state& state);

}  // namespace q3al
