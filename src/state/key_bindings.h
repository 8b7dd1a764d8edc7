// The four music keys, shared by the game-following, which sends them, and the console followed
// through the game's log, which writes them into a config file instead.
#pragma once

namespace q3al {

// The four keys: each prints a line that the handler turns into a player operation.
inline constexpr const char* KEY_BINDINGS =
    "bind [ echo ]\\prevtrack\r\n"
    "bind ] echo ]\\nexttrack\r\n"
    "bind \\ echo ]\\musicmode\r\n"
    "bind ' echo ]\\pausetrack";

}  // namespace q3al
