// The mod choice at start-up.
#pragma once

#include <optional>
#include <string>

namespace q3al {

struct mod_choice {
    std::optional<std::string> mod;  // nothing: the user cancelled, no game is started
};

// Lets the user pick the mod folder to start the game with.
mod_choice choose_mod();

}  // namespace q3al
