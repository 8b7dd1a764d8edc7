// Following the game from its console lines: which mod, whether a map is loaded, whether it is an
// arena map. Lines in; player operations and console commands out.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>

#include "state/game_commands.h"

namespace q3al {

// The four keys: each prints a line that the handler turns into a player operation.
inline constexpr const char* KEY_BINDINGS =
    "bind [ echo ]\\prevtrack\r\n"
    "bind ] echo ]\\nexttrack\r\n"
    "bind \\ echo ]\\musicmode\r\n"
    "bind ' echo ]\\pausetrack";

// Handles one console line as one step under the state lock. Commands that it and its delayed
// tasks send go to `pty_proc`. Throws volume_error for a volume answer it cannot read.
void handle_game_line(const std::string& line, const std::shared_ptr<game_process>& pty_proc);

struct volume_error : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The value of a setting answer such as "s_musicVolume" is:"0.25^7" default:"0.25^7" read as a
// number (0 when the line holds no quoted value). Only plain decimal numbers are read: words for
// infinity or not-a-number and underscores fail with volume_error, like any other text.
double parse_music_volume(const std::string& line);

}  // namespace q3al
