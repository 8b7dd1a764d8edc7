// The mod choice at start-up.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>

namespace q3al {

struct mod_choice {
    std::optional<std::string> mod;  // nothing: the user cancelled, no game is started
};

// The menu could not be shown, or the mod folders could not be listed.
struct mod_choice_error : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Lists the mod folders in `game_folder` in a window with a ten-second countdown and returns the
// folder chosen ("baseq3" on time-out). Throws mod_choice_error.
mod_choice choose_mod(const std::string& game_folder);

}  // namespace q3al
