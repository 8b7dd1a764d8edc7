// The console of an engine that reads nothing from its standard input, as ioquake3 on Windows:
// what it prints is followed in its console log, and the launcher's texts are answered here, in
// the form the engine's own console would answer them, so that the game-following decides the
// same way on every system. The keys run a config file the launcher writes at start, and the
// launcher's messages reach the player through a second one that those keys run.
//
// Decisions only: log bytes, texts, the time, a config file's content and a server's replies go
// in; the log's lines and the answers found elsewhere (console_item.h), diagnostic lines and
// requests (write a file, read a file, ask the server) come out. Whoever carries out a request
// hands its result back.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/console_item.h"
#include "core/key_bindings.h"

namespace q3al {

inline constexpr std::string_view KEYS_CONFIG = "q3a-launcher-keys.cfg";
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

inline constexpr std::uint16_t DEFAULT_GAME_PORT = 27960;
// The most a status reply may hold; the engine sends at most 16 KB in one packet.
inline constexpr std::size_t MAX_STATUS_REPLY = 16384;
// A line of the log longer than this is handed on in pieces instead of growing without bound.
inline constexpr std::size_t MAX_LOG_LINE = 65536;

inline constexpr std::string_view STATUS_REQUEST = "\xff\xff\xff\xffgetstatus\n";
inline constexpr std::string_view STATUS_REPLY_HEADER = "\xff\xff\xff\xffstatusResponse\n";
// The info question names the server's mod ("game"); the word after it is the challenge that the
// reply repeats.
inline constexpr std::string_view INFO_REQUEST = "\xff\xff\xff\xffgetinfo q3al\n";
inline constexpr std::string_view INFO_REPLY_HEADER = "\xff\xff\xff\xffinfoResponse\n";

inline constexpr std::string_view NO_ARENA_NAMES =
    "[DEBUG] The server does not publish its arena names: every map of the mod counts as an arena.";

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
};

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

// An IPv4 address as the engine prints it ("1.2.3.4:27960" or "1.2.3.4").
std::optional<server_address> parse_server_address(std::string_view text);

// The value of an engine's answer to its music volume, `"s_musicvolume" is:"0.5^7" ...` in one of
// the forms the engines print it in whole; nothing for any other line.
std::optional<std::string> engine_volume_answer(std::string_view line);

enum class status_use { arena, map_name };
enum class server_question { status, info };

namespace log_requests {
// Writes `content` to `path`, but only where may_replace() allows it.
struct write_file {
    std::string path;
    std::string content;
};
// Reads the music volume from the game's config; hand the content to on_config.
struct read_config {
    std::string path;
};
// Sends STATUS_REQUEST to `to`; hand the reply (or nothing after a short wait) to on_status.
struct query_status {
    server_address to;
    status_use use;
};
// Sends INFO_REQUEST to `to`; hand the reply (or nothing after a short wait) to on_info.
struct query_info {
    server_address to;
};
}  // namespace log_requests

using log_request = std::variant<log_requests::write_file, log_requests::read_config,
                                 log_requests::query_status, log_requests::query_info>;

struct log_console_output {
    // The log's lines, each as the engine wrote it, and the answers found elsewhere, in order.
    std::vector<console_item> items;
    std::vector<std::string> diagnostics;
    std::vector<log_request> requests;
};

class log_console {
  public:
    using clock = std::chrono::steady_clock;

    // How long the answer to "fs_game" waits, after a file-system restart that named no folder,
    // for the map's server to name the mod; the launcher takes an answer for 4 s.
    static constexpr std::chrono::milliseconds MOD_PATIENCE{3000};
    // How long the first answer to the music volume waits for the start config's line.
    static constexpr std::chrono::milliseconds START_VOLUME_PATIENCE{2000};

    explicit log_console(game_setup setup);

    // The engine's home turned out to be `home` (empty: the game folder): its log is there.
    void set_home(std::string home);

    // Bytes of the console log, as they were written.
    void on_log(std::string_view bytes, log_console_output& out);
    // What the music keys show when they are pressed next: the files of those that changed are
    // written.
    void on_key_messages(const key_messages& keys, log_console_output& out);
    // A text the launcher sends, without its line end; commands separated by ";".
    void on_text(std::string_view text, clock::time_point now, log_console_output& out);
    // The time, looked at every few hundredths of a second: answers held back wait no longer
    // than their patience.
    void on_clock(clock::time_point now, log_console_output& out);
    // The content of the file of a read_config request, nothing when it could not be read.
    void on_config(const std::optional<std::string>& content, log_console_output& out);
    // The reply to a query_status request, nothing when none came.
    void on_status(status_use use, const std::optional<std::string>& reply,
                   log_console_output& out);
    // The reply to a query_info request, nothing when none came.
    void on_info(const std::optional<std::string>& reply, log_console_output& out);

    // The mod folder the engine uses now.
    const std::string& mod_folder() const { return mod_folder_; }
    const std::string& mod() const { return mod_; }
    // The paths of the launcher's files and of the game's config, in the mod folder used now.
    std::string message_path() const;
    std::string config_path() const;
    std::string keys_path() const;

  private:
    void on_line(const std::string& line, log_console_output& out);
    void on_command(std::string_view command, clock::time_point now, log_console_output& out);
    void set_mod(std::string folder);
    void answer_mod(log_console_output& out);
    void answer_volume(const std::string& value, log_console_output& out);

    const game_setup setup_;
    std::string home_;        // where the engine keeps its files; empty: the game folder
    std::string mod_;         // what "fs_game" is
    std::string mod_folder_;  // where the engine keeps the mod's files
    std::string pending_;     // log bytes after the last line end
    key_messages keys_written_;  // what the keys' files hold
    bool in_search_path_ = false;
    std::optional<server_address> own_server_;
    std::optional<server_address> server_;  // the one the game is on; nothing when unknown
    bool told_no_arena_names_ = false;

    // The mod. The engine's start is over once it has loaded its interface; a file-system restart
    // after that may be a mod chosen in the game's menu, unknown until the search path or the
    // map's server names it.
    bool started_ = false;
    bool mod_known_ = true;
    std::optional<clock::time_point> mod_held_since_;  // "fs_game" asked while it is unknown

    // The music volume, as the engine itself last printed it. The config file the engine writes
    // is newer once a file-system restart or a map load has come since (Quake3e writes it only
    // then, ioquake3 whenever the setting changes).
    std::optional<std::string> engine_volume_;
    bool engine_volume_newest_ = false;
    // The start config prints the volume once; until it has, or a map has loaded, or its patience
    // has run out, the question waits for it.
    bool start_volume_due_ = true;
    std::optional<clock::time_point> volume_held_since_;
};

}  // namespace q3al
