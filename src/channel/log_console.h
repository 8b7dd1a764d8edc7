// The console of an engine that reads nothing from its standard input, as ioquake3 on Windows:
// what it prints is followed in its console log, and the launcher's texts are answered here, in
// the form the engine's own console would answer them, so that the game-following decides the
// same way on every system. The keys run a config file the launcher writes at start, and the
// launcher's messages reach the player through a second one that those keys run.
//
// Decisions only: log bytes, texts, a config file's content and a server's status reply go in;
// console lines, diagnostic lines and requests (write a file, read a file, ask the server) come
// out. Whoever carries out a request hands its result back.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace q3al {

inline constexpr std::string_view KEYS_CONFIG = "q3a-launcher-keys.cfg";
inline constexpr std::string_view MESSAGE_CONFIG = "q3a-launcher-message.cfg";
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
    std::string base_game;  // "com_basegame" or "fs_basegame", or baseq3
    std::string
        home;  // "fs_homepath" when given; otherwise the system's default, set by the caller
    std::uint16_t port = DEFAULT_GAME_PORT;  // "net_port"
};

// Reads `+set NAME VALUE` (and +seta, +sets, +setu) from the game's arguments; the last one wins.
game_setup read_game_setup(const std::vector<std::string>& args);

// The arguments the engine gets in addition: its console log, written at once, for this session
// only, and the launcher's keys.
std::vector<std::string> log_console_arguments();

// The keys file's content: each "bind KEY echo TEXT" of `bindings` (commands separated by CR LF)
// keeps its text and then shows the launcher's last message, a few frames later so that the
// message file has been rewritten by then.
std::string key_config(std::string_view bindings);

// Whether a file that begins with `head` (nothing: there is no such file) may be written.
bool may_replace(const std::optional<std::string_view>& head);

// The key/value pairs of a status reply, keys in lower case; nothing when it is none. Values lose
// their control characters, so that each makes one console line.
std::optional<std::map<std::string, std::string>> parse_status_reply(std::string_view reply);

// An IPv4 address as the engine prints it ("1.2.3.4:27960" or "1.2.3.4").
std::optional<server_address> parse_server_address(std::string_view text);

enum class status_use { arena, map_name };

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
}  // namespace log_requests

using log_request =
    std::variant<log_requests::write_file, log_requests::read_config, log_requests::query_status>;

struct log_console_output {
    std::vector<std::string> lines;  // console lines, in order, without their line end
    std::vector<std::string> diagnostics;
    std::vector<log_request> requests;
};

class log_console {
  public:
    explicit log_console(game_setup setup);

    // Bytes of the console log, as they were written.
    void on_log(std::string_view bytes, log_console_output& out);
    // A text the launcher sends, without its line end; commands separated by CR LF.
    void on_text(std::string_view text, log_console_output& out);
    // The content of the file of a read_config request, nothing when it could not be read.
    void on_config(const std::optional<std::string>& content, log_console_output& out);
    // The reply to a query_status request, nothing when none came.
    void on_status(status_use use, const std::optional<std::string>& reply,
                   log_console_output& out);

    // The mod folder the engine uses now.
    const std::string& mod_folder() const { return mod_folder_; }
    const std::string& mod() const { return mod_; }
    // The paths of the launcher's files and of the game's config, in the mod folder used now.
    std::string message_path() const;
    std::string config_path() const;
    std::string keys_path() const;

  private:
    void on_line(const std::string& line, log_console_output& out);
    void on_command(std::string_view command, log_console_output& out);
    void set_mod(std::string folder);

    const game_setup setup_;
    std::string mod_;         // what "fs_game" is
    std::string mod_folder_;  // where the engine keeps the mod's files
    std::string pending_;     // log bytes after the last line end
    bool in_search_path_ = false;
    std::optional<server_address> own_server_;
    std::optional<server_address> server_;  // the one the game is on; nothing when unknown
    bool told_no_arena_names_ = false;
};

}  // namespace q3al
