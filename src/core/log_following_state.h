// What the launcher knows of an engine that reads nothing from its console (ioquake3 and Quake3e
// on Windows), which it follows through the engine's log, its config and its server instead: the
// command line's setup, and what the log, the config and the server have told since. The step
// keeps it in the state and decides with it; the engine's log device only reads, asks and writes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/key_bindings.h"

namespace q3al {

inline constexpr std::string_view MESSAGE_CONFIG = "q3a-launcher-message.cfg";
// One file a key, each holding what that key shows when it is pressed next; the key runs it a few
// frames after its press.
inline constexpr std::string_view PREVIOUS_KEY_CONFIG = "q3a-launcher-prev.cfg";
inline constexpr std::string_view NEXT_KEY_CONFIG = "q3a-launcher-next.cfg";
inline constexpr std::string_view MODE_KEY_CONFIG = "q3a-launcher-mode.cfg";
inline constexpr std::string_view PAUSE_KEY_CONFIG = "q3a-launcher-pause.cfg";
// The first line of every file the launcher writes into a mod folder: a file that begins with it
// is the launcher's to rewrite; any other file of that name is the player's and stays untouched.
inline constexpr std::string_view OWN_FILE_MARK =
    "// Written by q3a-launcher for its music keys, and rewritten by it as it needs.";

inline constexpr std::string_view NO_ARENA_NAMES =
    "[DEBUG] The server does not publish its arena names: every map of the mod counts as an arena.";

inline constexpr std::uint16_t DEFAULT_GAME_PORT = 27960;

// An IPv4 address and a UDP port.
struct server_address {
    std::string host;  // dotted quad
    std::uint16_t port = DEFAULT_GAME_PORT;
    bool operator==(const server_address&) const = default;
};

// What the engine's command line says about where it keeps its files and which server it runs.
struct game_setup {
    std::string mod;        // "fs_game"; empty for the base game
    std::string base_game;  // "com_basegame" (ioquake3) or "fs_basegame" (Quake3e), or baseq3
    std::string
        home;  // "fs_homepath" when given; otherwise the system's default, set by the caller
    std::uint16_t port = DEFAULT_GAME_PORT;  // "net_port"
    bool operator==(const game_setup&) const = default;
};

// The two questions a game server answers over UDP, and what a status reply is asked for.
enum class server_question { status, info };
enum class status_use { arena, map_name };

struct log_following {
    game_setup setup;
    std::string home;           // where the engine keeps its files; empty: the game folder
    std::string mod;            // what "fs_game" is
    std::string mod_folder;     // where the engine keeps the mod's files
    key_messages keys_written;  // what the keys' files hold
    // The search path is being listed: its first folder is the mod's.
    bool listing_search_path = false;
    server_address own_server;
    std::optional<server_address> server;  // the one the game is on; nothing when unknown
    bool told_no_arena_names = false;
    // Server questions not answered yet: a server that does not answer makes them wait their
    // patience each, and no more than a few wait at once.
    unsigned server_questions = 0;

    // The mod. The engine's start is over once it has loaded its interface; a file-system restart
    // after that may be a mod chosen in the game's menu, unknown until the search path or the
    // map's server names it.
    bool started = false;
    bool mod_known = true;
    std::optional<std::uint64_t> mod_held;  // "fs_game" asked while it is unknown: its wait

    // The music volume, as the engine itself last printed it. The config file the engine writes
    // is newer once a file-system restart or a map load has come since (Quake3e writes it only
    // then, ioquake3 whenever the setting changes).
    std::optional<std::string> engine_volume;
    bool engine_volume_newest = false;
    // The start config prints the volume once; until it has, or a map has loaded, or its patience
    // has run out, the question waits for it.
    bool start_volume_due = true;
    // The question's wait, numbered by the state's one serial.
    std::optional<std::uint64_t> volume_held;

    // How often the log device was told to look at the log (actions::look_at_log); 0: not yet.
    double look_every = 0;
};

}  // namespace q3al
