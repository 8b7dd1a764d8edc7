// What a line of the engine's console means to the launcher, decided once per line: the few kinds
// of line the game-following acts on, and everything else. A console read through a terminal is
// classified line by line; a console followed through the engine's log can also hand over answers
// it found elsewhere (in a config file, in a server's status reply) as the same events.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "core/key_bindings.h"
#include "core/launcher_state.h"
#include "core/log_following_state.h"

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

// What an engine that reads no console input (Windows) tells through its log, its config and its
// server, and what the launcher hands it: the step answers the launcher's questions from it.
namespace engine_log {

// The lines of the log that say where the engine keeps its files and which server it is on. The
// engine prints them on every system; only the log's rules follow them.
//
// "We are looking in the current search path:" (older engines: "Current search path:"), at start
// and at every file-system restart.
struct search_path_listed {
    bool operator==(const search_path_listed&) const = default;
};
// A line of the listing that names a path: a package ("<path> (N files)") or a folder, whose last
// name is `folder`.
struct search_path_entry {
    std::string folder;
    bool package = false;
    bool operator==(const search_path_entry&) const = default;
};
// "----- FS_Startup -----": the file system (re)starts, at start, for a mod chosen in the menu,
// and on entering a map; Quake3e writes its config then.
struct file_system_start {
    bool operator==(const file_system_start&) const = default;
};
// "Opening IP socket: <address>:<port>": the engine's own server listens on `port`.
struct socket_opened {
    std::uint16_t port;
    bool operator==(const socket_opened&) const = default;
};
// "------ Server Initialization ------": the engine starts its own server for a map.
struct server_start {
    bool operator==(const server_start&) const = default;
};
// "<name> resolved to <address>": the engine connects to a server, its own (`loopback`) or the
// one at `address`; nothing for one without an IPv4 address.
struct server_resolved {
    std::optional<server_address> address;
    bool loopback = false;
    bool operator==(const server_resolved&) const = default;
};

// The log is followed, for a game started with `setup`; the first news of the device.
struct followed {
    game_setup setup;
    bool operator==(const followed&) const = default;
};
// The log was found in `home` (empty: the game folder): the engine's config is there too.
struct found {
    std::string home;
    bool operator==(const found&) const = default;
};
// The music volume in the engine's config, nothing when it holds none or could not be read.
struct config_read {
    std::optional<std::string> volume;
    bool operator==(const config_read&) const = default;
};
// A server's reply to `question`, its pairs with keys in lower case; nothing when no reply came.
struct server_replied {
    server_question question;
    status_use use = status_use::arena;
    std::optional<std::map<std::string, std::string>> info;
    bool operator==(const server_replied&) const = default;
};

using news =
    std::variant<search_path_listed, search_path_entry, file_system_start, socket_opened,
                 server_start, server_resolved, followed, found, config_read, server_replied>;

}  // namespace engine_log

namespace engine {
struct from_log {
    engine_log::news what;
    bool operator==(const from_log&) const = default;
};
}  // namespace engine

using engine_event =
    std::variant<engine::other, engine::interface_loaded, engine::game_code_loading,
                 engine::map_loaded, engine::answer, engine::unknown_command, engine::not_connected,
                 engine::key_line, engine::state_echo_request, engine::from_log>;

}  // namespace q3al
