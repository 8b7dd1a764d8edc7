// The four music keys, shared by the game-following, which sends them, and the console followed
// through the game's log, which writes them into a config file instead.
#pragma once

#include <string>

namespace q3al {

// The four keys, bound in one console line: each prints a line that the handler turns into a
// player operation.
inline constexpr const char* KEY_BINDINGS =
    "bind [ echo ]\\prevtrack;"
    "bind ] echo ]\\nexttrack;"
    "bind \\ echo ]\\musicmode;"
    "bind ' echo ]\\pausetrack";

// What each key shows the player when it is pressed next, as the console line the launcher would
// type (several commands separated by ";"; empty: nothing). Where the game reads no typed
// commands (Windows), each key runs a file of its own that holds its message, written before the
// press needs it.
struct key_messages {
    std::string previous;
    std::string next;
    std::string mode;
    std::string pause;

    bool operator==(const key_messages&) const = default;
};

}  // namespace q3al
