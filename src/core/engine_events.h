// What a line of the engine's console means to the launcher, decided once per line: the few kinds
// of line the game-following acts on, and everything else. A console read through a terminal is
// classified line by line; a console followed through the engine's log can also hand over answers
// it found elsewhere (in a config file, in a server's status reply) as the same events.
#pragma once

#include <string>
#include <utility>
#include <variant>

#include "core/launcher_state.h"

namespace q3al {

// The four music keys, each bound to print a line of its own.
enum class music_key { previous, next, mode, pause };

namespace engine {

// Any line the game-following does not act on.
struct other {
    bool operator==(const other&) const = default;
};
// The user-interface module has loaded: in the menus, and with ioquake3-based clients also on
// every map load and disconnect.
struct interface_loaded {
    bool operator==(const interface_loaded&) const = default;
};
// The engine loads its game code, which it does only to enter a map.
struct game_code_loading {
    bool operator==(const game_code_loading&) const = default;
};
// A map has finished loading.
struct map_loaded {
    bool operator==(const map_loaded&) const = default;
};
// The answer to a question of `kind`: the setting's value as it was set (without the colour code
// the engine prints after it), or for the server status the name of the map.
struct answer {
    answer(question_kind kind, std::string value) : kind(kind), value(std::move(value)) {}

    question_kind kind;
    std::string value;

    bool operator==(const answer&) const = default;
};
// The engine knows no command (and no setting) called `name`.
struct unknown_command {
    std::string name;
    bool operator==(const unknown_command&) const = default;
};
// The server status was asked for where no server runs (a demo plays).
struct not_connected {
    bool operator==(const not_connected&) const = default;
};
// A music key was pressed, or its line typed at the console.
struct key_line {
    music_key key;
    bool operator==(const key_line&) const = default;
};
// "\showvars" was typed at the console: the launcher's state is echoed back.
struct state_echo_request {
    bool operator==(const state_echo_request&) const = default;
};

}  // namespace engine

using engine_event =
    std::variant<engine::other, engine::interface_loaded, engine::game_code_loading,
                 engine::map_loaded, engine::answer, engine::unknown_command, engine::not_connected,
                 engine::key_line, engine::state_echo_request>;

}  // namespace q3al
