// The console of an engine that reads nothing from its standard input, as ioquake3 on Windows,
// on the device's side: the engine's command line, the start config with the keys, and the forms
// of a game server's replies and of the engine's config. What the engine's log, its config and
// its server tell is decided upon by the step (tracking/log_following.h).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/key_bindings.h"
#include "core/log_following_state.h"

namespace q3al {

// The start config the engine runs, with the keys' bindings.
inline constexpr std::string_view KEYS_CONFIG = "q3a-launcher-keys.cfg";

// The most a status reply may hold; the engine sends at most 16 KB in one packet.
inline constexpr std::size_t MAX_STATUS_REPLY = 16384;
// A line of the log longer than this is handed on in pieces instead of growing without bound.
inline constexpr std::size_t MAX_LOG_LINE = 65536;

// The questions' commands. The word after the command is the challenge that the reply repeats;
// the info question names the server's mod ("game").
inline constexpr std::string_view STATUS_REQUEST = "\xff\xff\xff\xffgetstatus";
inline constexpr std::string_view STATUS_REPLY_HEADER = "\xff\xff\xff\xffstatusResponse\n";
inline constexpr std::string_view INFO_REQUEST = "\xff\xff\xff\xffgetinfo";
inline constexpr std::string_view INFO_REPLY_HEADER = "\xff\xff\xff\xffinfoResponse\n";

// Reads `+set NAME VALUE` (and +seta, +sets, +setu) from the game's arguments; the last one wins.
game_setup read_game_setup(const std::vector<std::string>& args);

// The arguments the engine gets in addition: its console log, written at once, for this session
// only, and the launcher's start config with the keys.
std::vector<std::string> log_console_arguments();

// The start config's content. Each "bind KEY echo TEXT" of `bindings` (commands separated by ";")
// prints the game's music volume, keeps its text, and then runs the key's own message file in
// the same frame: the launcher keeps that file holding what the key's next press shows, and
// rewrites it only after the press, once it has seen it. Last, the file prints the music volume
// once: the engine runs it after the player's own configs.
std::string key_config(std::string_view bindings);

// Whether a file that begins with `head` (nothing: there is no such file) may be written.
bool may_replace(const std::optional<std::string_view>& head);

// The key/value pairs of a status reply, keys in lower case; nothing when it is none. Values lose
// their control characters, so that each makes one console line.
std::optional<std::map<std::string, std::string>> parse_status_reply(std::string_view reply);

// The key/value pairs of an info reply, as parse_status_reply.
std::optional<std::map<std::string, std::string>> parse_info_reply(std::string_view reply);

// The value of `seta s_musicvolume "X"` in a config the engine wrote; nothing when it has none.
std::optional<std::string> music_volume_setting(std::string_view config);

}  // namespace q3al
