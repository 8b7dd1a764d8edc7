#include "core/engine_lines.h"

#include <charconv>
#include <optional>
#include <string>
#include <vector>

#include "support/text.h"

namespace q3al {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool equals_ignoring_case(std::string_view text, std::string_view lower) {
    return text.size() == lower.size() && starts_with_ignoring_case(text, lower);
}

bool has_whitespace(std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        if (is_whitespace(next_code_point(text, pos))) return true;
    }
    return false;
}

// The engine prints a white colour code after a value it quotes, so that the rest of the line
// is not coloured by it.
std::string_view without_closing_colour(std::string_view value) {
    if (value.ends_with("^7")) value.remove_suffix(2);
    return value;
}

// The user-interface module: a virtual-machine file, or with engines that load it as a native
// library, the library's name.
bool is_interface_load(std::string_view line) {
    return line == "Loading vm file vm/ui.qvm..." || line == "Loading dll file ui.";
}

// The game code, loaded only to enter a map.
bool is_game_code_load(std::string_view line) {
    return line == "Loading vm file vm/cgame.qvm..." || line == "Loading dll file cgame.";
}

// "Com_TouchMemory: <number> msec", printed once a map has loaded.
bool is_map_loaded(std::string_view line) {
    static constexpr std::string_view prefix = "Com_TouchMemory: ";
    static constexpr std::string_view suffix = " msec";
    if (line.size() <= prefix.size() + suffix.size() || !line.starts_with(prefix) ||
        !line.ends_with(suffix))
        return false;
    const std::string_view number =
        line.substr(prefix.size(), line.size() - prefix.size() - suffix.size());
    for (char c : number) {
        if (!is_digit(c)) return false;
    }
    return true;
}

// Which question a setting's answer is for, by the setting's registered name.
std::optional<question_kind> question_of_setting(std::string_view name) {
    // The engine takes setting names in any letter case and answers with the name as it was first
    // set: after "+set FS_GAME arena" on the command line it is "\"FS_GAME\" is:\"arena^7\"".
    if (equals_ignoring_case(name, "fs_game")) return question_kind::mod;
    if (name == "arena0") return question_kind::arena;
    // Engines register the music volume as "s_musicVolume" or "s_musicvolume".
    if (equals_ignoring_case(name, "s_musicvolume")) return question_kind::volume;
    return std::nullopt;
}

// A setting printed by its name: `"NAME" is:"VALUE^7"`, then `, the default` when the value is
// the default, ` default:"DEFAULT^7"` when it is not, or nothing for a read-only setting.
std::optional<engine::answer> setting_answer(std::string_view line) {
    if (!line.starts_with('"')) return std::nullopt;
    const std::size_t name_end = line.find('"', 1);
    if (name_end == std::string_view::npos) return std::nullopt;
    const std::optional<question_kind> kind = question_of_setting(line.substr(1, name_end - 1));
    if (!kind) return std::nullopt;
    std::string_view rest = line.substr(name_end + 1);
    static constexpr std::string_view is = " is:\"";
    if (!rest.starts_with(is)) return std::nullopt;
    rest.remove_prefix(is.size());
    const std::size_t value_end = rest.find('"');
    if (value_end == std::string_view::npos) return std::nullopt;
    const std::string_view value = rest.substr(0, value_end);
    const std::string_view tail = rest.substr(value_end + 1);
    static constexpr std::string_view default_prefix = " default:\"";
    const bool tail_fits =
        tail.empty() || tail == ", the default" ||
        (tail.starts_with(default_prefix) && tail.size() > default_prefix.size() &&
         tail.ends_with('"') && tail.find('"', default_prefix.size()) == tail.size() - 1);
    if (!tail_fits) return std::nullopt;
    return engine::answer(*kind, std::string(without_closing_colour(value)));
}

// The server status lists one setting a line, its name padded to a column: "mapname", spaces,
// and the map's name.
std::optional<engine::answer> map_name_answer(std::string_view line) {
    if (!starts_with_ignoring_case(line, "mapname")) return std::nullopt;
    const std::vector<std::string> words = split_words(line);
    if (words.size() != 2 || !equals_ignoring_case(words[0], "mapname")) return std::nullopt;
    return engine::answer(question_kind::status, words[1]);
}

// The engine's answer to a command it does not know: ioquake3's server prints the name as it was
// typed, engines answering themselves put it in quotes, some with a colour code after it.
std::optional<engine::unknown_command> unknown_command(std::string_view line) {
    static constexpr std::string_view prefix = "Unknown command ";
    if (!line.starts_with(prefix)) return std::nullopt;
    std::string_view name = line.substr(prefix.size());
    if (name.size() >= 2 && name.front() == '"' && name.back() == '"')
        name = name.substr(1, name.size() - 2);
    name = without_closing_colour(name);
    if (name.empty() || name.find('"') != std::string_view::npos || has_whitespace(name))
        return std::nullopt;
    return engine::unknown_command{std::string(name)};
}

// The lines the music keys print ("echo ]\nexttrack"); typing one at the console does the same.
std::optional<music_key> key_of_line(std::string_view line) {
    if (line.starts_with("]\\nexttrack")) return music_key::next;
    if (line.starts_with("]\\prevtrack")) return music_key::previous;
    if (line.starts_with("]\\pausetrack")) return music_key::pause;
    if (line.starts_with("]\\musicmode")) return music_key::mode;
    return std::nullopt;
}

// The line ioquake3 prints before it lists its search path, at start and at every file-system
// restart (a mod chosen in the game's menu among them); the first folder listed is the home
// folder of the mod in use, after the packages when the server is pure. Older engines say "Current
// search path:".
constexpr std::string_view SEARCH_PATH = "We are looking in the current search path:";
constexpr std::string_view OLD_SEARCH_PATH = "Current search path:";
constexpr std::string_view FILE_SYSTEM_START = "----- FS_Startup -----";
constexpr std::string_view SERVER_START = "------ Server Initialization ------";
// The engine's network socket, with the port it got (the next free one when net_port is taken).
constexpr std::string_view SOCKET_OPENED = "Opening IP socket: ";
constexpr std::string_view RESOLVED_TO = "resolved to ";

engine_event from_log(engine_log::news news) { return engine::from_log{std::move(news)}; }

// A line that begins with an absolute path, as the search path's entries do: "C:\..." or "/...".
bool begins_with_absolute_path(std::string_view line) {
    if (line.front() == '/' || line.front() == '\\') return true;
    return line.size() >= 3 && line[1] == ':' && (line[2] == '\\' || line[2] == '/') &&
           ((line[0] >= 'A' && line[0] <= 'Z') || (line[0] >= 'a' && line[0] <= 'z'));
}

// The last folder name of a path printed by the engine, with either separator.
std::string last_folder(std::string_view path) {
    while (!path.empty() && (path.back() == '\\' || path.back() == '/')) path.remove_suffix(1);
    const std::size_t cut = path.find_last_of("\\/");
    return std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

engine_event search_path_entry(std::string_view line) {
    // Packages come first on a pure server: "<path> (N files)".
    if (line.ends_with(" files)")) return from_log(engine_log::search_path_entry{{}, true});
    return from_log(engine_log::search_path_entry{last_folder(line), false});
}

// "<name> resolved to <address>": the engine connects to a server. Chat never makes such a line:
// it puts the player's name and "^7:" in front.
std::optional<engine_event> server_resolved(std::string_view line) {
    const std::size_t space = line.find(' ');
    if (space == 0 || space == std::string_view::npos) return std::nullopt;
    std::string_view address = line.substr(space + 1);
    if (!address.starts_with(RESOLVED_TO)) return std::nullopt;
    address.remove_prefix(RESOLVED_TO.size());
    if (address.empty() || has_whitespace(address)) return std::nullopt;
    if (address == "loopback") return from_log(engine_log::server_resolved{std::nullopt, true});
    return from_log(engine_log::server_resolved{parse_server_address(address), false});
}

std::optional<engine_event> socket_opened(std::string_view line) {
    if (!line.starts_with(SOCKET_OPENED)) return std::nullopt;
    const std::optional<server_address> socket =
        parse_server_address(line.substr(SOCKET_OPENED.size()));
    if (!socket) return std::nullopt;
    return from_log(engine_log::socket_opened{socket->port});
}

}  // namespace

std::optional<server_address> parse_server_address(std::string_view text) {
    server_address address;
    std::string_view host = text;
    if (const std::size_t colon = text.find(':'); colon != std::string_view::npos) {
        host = text.substr(0, colon);
        const std::string_view port_text = text.substr(colon + 1);
        unsigned port = 0;
        const auto [end, error] =
            std::from_chars(port_text.data(), port_text.data() + port_text.size(), port);
        if (error != std::errc() || end != port_text.data() + port_text.size() || port == 0 ||
            port > 65535) {
            return std::nullopt;
        }
        address.port = static_cast<std::uint16_t>(port);
    }
    int parts = 0;
    std::size_t at = 0;
    while (at <= host.size()) {
        const std::size_t dot = std::min(host.find('.', at), host.size());
        unsigned part = 0;
        const auto [end, error] = std::from_chars(host.data() + at, host.data() + dot, part);
        if (dot == at || error != std::errc() || end != host.data() + dot || part > 255)
            return std::nullopt;
        ++parts;
        at = dot + 1;
    }
    if (parts != 4) return std::nullopt;
    address.host = std::string(host);
    return address;
}

engine_event classify_engine_line(std::string_view line) {
    // Every line of the console comes here: most are none of these, and their first character
    // says so at once.
    if (line.empty()) return engine::other{};
    if (begins_with_absolute_path(line)) return search_path_entry(line);
    switch (line.front()) {
        case 'L':
            if (is_interface_load(line)) return engine::interface_loaded{};
            if (is_game_code_load(line)) return engine::game_code_loading{};
            break;
        case 'C':
            if (is_map_loaded(line)) return engine::map_loaded{};
            if (line == OLD_SEARCH_PATH) return from_log(engine_log::search_path_listed{});
            break;
        case 'W':
            if (line == SEARCH_PATH) return from_log(engine_log::search_path_listed{});
            break;
        case '-':
            if (line == FILE_SYSTEM_START) return from_log(engine_log::file_system_start{});
            if (line == SERVER_START) return from_log(engine_log::server_start{});
            break;
        case 'O':
            if (auto socket = socket_opened(line)) return std::move(*socket);
            break;
        case '"':
            if (auto answer = setting_answer(line)) return std::move(*answer);
            break;
        case 'm':
        case 'M':
            if (auto answer = map_name_answer(line)) return std::move(*answer);
            break;
        case 'U':
            if (auto unknown = unknown_command(line)) return std::move(*unknown);
            break;
        case 'N':
            if (line == "Not connected to a server.") return engine::not_connected{};
            break;
        case ']':
            if (const auto key = key_of_line(line)) return engine::key_line{*key};
            if (line.starts_with("]\\showvars")) return engine::state_echo_request{};
            break;
        default:
            break;
    }
    if (auto resolved = server_resolved(line)) return std::move(*resolved);
    return engine::other{};
}

std::optional<events::engine_line> followed_engine_line(std::string_view line) {
    engine_event e = classify_engine_line(line);
    if (std::holds_alternative<engine::other>(e)) return std::nullopt;
    return events::engine_line{std::move(e)};
}

}  // namespace q3al
