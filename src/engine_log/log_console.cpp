#include "engine_log/log_console.h"

#include <charconv>
#include <utility>

#include "core/console_commands.h"
#include "support/text.h"

namespace q3al {

namespace {

// The line ioquake3 prints before it lists its search path, at start and at every file-system
// restart (a mod chosen in the game's menu among them); the first folder listed is the home
// folder of the mod in use, after the packages when the server is pure. Older engines say "Current
// search path:".
bool is_search_path_header(std::string_view line) {
    return line == "We are looking in the current search path:" || line == "Current search path:";
}

// The engine starts its own server for a map it loads itself.
constexpr std::string_view SERVER_START = "------ Server Initialization ------";
// The engine (re)starts its file system: at start, for a mod chosen in its menu, and when it
// enters a map. Quake3e writes its config then, and lists no search path after it.
constexpr std::string_view FILE_SYSTEM_START = "----- FS_Startup -----";
// The engine's network socket, with the port it got (the next free one when net_port is taken).
constexpr std::string_view SOCKET_OPENED = "Opening IP socket: ";

constexpr std::string_view LOOPBACK_HOST = "127.0.0.1";

// The last folder name of a path printed by the engine, with either separator.
std::string last_folder(std::string_view path) {
    while (!path.empty() && (path.back() == '\\' || path.back() == '/')) path.remove_suffix(1);
    const std::size_t cut = path.find_last_of("\\/");
    return std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

// An answer found outside the console, handed on as the value the engine would have printed.
engine::answer found_answer(question_kind kind, std::string value) {
    return engine::answer(kind, std::move(value));
}

bool has_control_character(std::string_view text) {
    for (char c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return true;
    }
    return false;
}

// "Com_TouchMemory: <number> msec": the engine has finished loading a map.
bool is_map_loaded(std::string_view line) {
    constexpr std::string_view head = "Com_TouchMemory: ";
    constexpr std::string_view tail = " msec";
    if (!line.starts_with(head) || !line.ends_with(tail) ||
        line.size() <= head.size() + tail.size())
        return false;
    const std::string_view number =
        line.substr(head.size(), line.size() - head.size() - tail.size());
    return number.find_first_not_of("0123456789") == std::string_view::npos;
}

// The engine has loaded its user-interface module: as a virtual-machine file, or, Quake3e, as a
// native library.
bool is_interface_load(std::string_view line) {
    return line == "Loading vm file vm/ui.qvm..." || line == "Loading dll file ui.";
}

// A mod folder named by a server: one plain folder name of the game folder, nothing that leads
// out of it, since the launcher writes its message file there.
bool is_mod_folder_name(std::string_view name) {
    if (name.empty() || name.size() > 64 || name == "." || name == "..") return false;
    for (char c : name) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F || c == '/' || c == '\\' ||
            c == ':' || c == '"' || c == '*' || c == '?' || c == '<' || c == '>' || c == '|')
            return false;
    }
    return true;
}

// The key/value pairs of a reply that begins with `header` and holds one info string.
std::optional<std::map<std::string, std::string>> parse_reply(std::string_view reply,
                                                              std::string_view header) {
    if (reply.size() > MAX_STATUS_REPLY || !reply.starts_with(header)) return std::nullopt;
    std::string_view info = reply.substr(header.size());
    info = info.substr(0, info.find('\n'));
    if (!info.starts_with('\\')) return std::nullopt;
    info.remove_prefix(1);
    std::map<std::string, std::string> pairs;
    while (!info.empty()) {
        const std::size_t key_end = info.find('\\');
        if (key_end == std::string_view::npos) break;
        const std::string_view key = info.substr(0, key_end);
        info.remove_prefix(key_end + 1);
        const std::size_t value_end = info.find('\\');
        std::string_view raw = info.substr(0, value_end);
        info.remove_prefix(value_end == std::string_view::npos ? info.size() : value_end + 1);
        std::string value;
        for (char c : raw) {
            if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) value += c;
        }
        pairs[to_lower(key)] = std::move(value);
    }
    return pairs;
}

// The value of `seta s_musicvolume "X"` in a config the engine wrote; nothing when it has none.
std::optional<std::string> music_volume_setting(std::string_view config) {
    std::optional<std::string> found;
    for (std::string_view line : split_lines(config)) {
        const std::vector<std::string> words = split_words(line);
        if (words.size() < 3 || to_lower(words[0]) != "seta" ||
            to_lower(words[1]) != "s_musicvolume")
            continue;
        std::string value = words[2];
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        if (value.empty() || value.find('"') != std::string::npos || has_control_character(value))
            continue;
        found = value;  // the last one counts, as when the engine runs the file
    }
    return found;
}

}  // namespace

game_setup read_game_setup(const std::vector<std::string>& args) {
    game_setup setup;
    setup.base_game = "baseq3";
    for (std::size_t i = 0; i + 2 < args.size(); ++i) {
        const std::string command = to_lower(args[i]);
        if (command != "+set" && command != "+seta" && command != "+sets" && command != "+setu")
            continue;
        const std::string name = to_lower(args[i + 1]);
        const std::string& value = args[i + 2];
        if (name == "fs_game") {
            setup.mod = value;
        } else if ((name == "com_basegame" || name == "fs_basegame") && !value.empty()) {
            // ioquake3 names its base game "com_basegame", Quake3e "fs_basegame".
            setup.base_game = value;
        } else if (name == "fs_homepath" && !value.empty()) {
            setup.home = value;
        } else if (name == "net_port") {
            unsigned port = 0;
            const auto [end, error] =
                std::from_chars(value.data(), value.data() + value.size(), port);
            if (error == std::errc() && end == value.data() + value.size() && port > 0 &&
                port <= 65535) {
                setup.port = static_cast<std::uint16_t>(port);
            }
        }
    }
    // The engine takes a mod named like its base game for the base game.
    if (to_lower(setup.mod) == to_lower(setup.base_game)) setup.mod.clear();
    return setup;
}

std::vector<std::string> log_console_arguments() {
    return {"+set", "logfile", "2", "+exec", std::string(KEYS_CONFIG)};
}

namespace {

// The file whose message a key shows: its own, by the line it prints; the common one for any other.
std::string_view message_config_of(std::string_view bound) {
    if (bound.ends_with("]\\prevtrack")) return PREVIOUS_KEY_CONFIG;
    if (bound.ends_with("]\\nexttrack")) return NEXT_KEY_CONFIG;
    if (bound.ends_with("]\\musicmode")) return MODE_KEY_CONFIG;
    if (bound.ends_with("]\\pausetrack")) return PAUSE_KEY_CONFIG;
    return MESSAGE_CONFIG;
}

}  // namespace

std::string key_config(std::string_view bindings) {
    std::string config = std::string(OWN_FILE_MARK) + "\n";
    for (std::string_view command : split_commands(bindings)) {
        command = trim(command);
        if (!command.starts_with("bind ")) continue;
        const std::string_view rest = trim(command.substr(5));
        const std::string_view key = rest.substr(0, rest.find_first_of(" \t"));
        const std::string_view bound = trim(rest.substr(key.size()));
        if (key.empty() || bound.empty()) continue;
        config += "bind " + std::string(key) + " \"s_musicvolume; " + std::string(bound) +
                  "; exec " + std::string(message_config_of(bound)) + "\"\n";
    }
    // Typing a setting's name prints its value.
    config += "s_musicvolume\n";
    return config;
}

bool may_replace(const std::optional<std::string_view>& head) {
    return !head || head->starts_with(OWN_FILE_MARK);
}

std::optional<std::map<std::string, std::string>> parse_status_reply(std::string_view reply) {
    return parse_reply(reply, STATUS_REPLY_HEADER);
}

std::optional<std::map<std::string, std::string>> parse_info_reply(std::string_view reply) {
    return parse_reply(reply, INFO_REPLY_HEADER);
}

std::optional<std::string> engine_volume_answer(std::string_view line) {
    constexpr std::string_view head = "\"s_musicvolume\" is:\"";
    if (!starts_with_ignoring_case(line, head)) return std::nullopt;
    const std::string_view rest = line.substr(head.size());
    const std::size_t end = rest.find("^7\"");
    if (end == std::string_view::npos) return std::nullopt;
    const std::string_view value = rest.substr(0, end);
    const std::string_view tail = rest.substr(end + 3);
    // ioquake3 says ", the default" when it is; the other forms name the default.
    constexpr std::string_view default_head = " default:\"";
    const bool named_default =
        tail.starts_with(default_head) && tail.ends_with("^7\"") &&
        tail.size() >= default_head.size() + 3 &&
        tail.substr(default_head.size(), tail.size() - default_head.size() - 3).find('"') ==
            std::string_view::npos;
    if (!(tail.empty() || tail == ", the default" || named_default)) return std::nullopt;
    if (value.empty() || value.find('"') != std::string_view::npos || has_control_character(value))
        return std::nullopt;
    return std::string(value);
}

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

log_console::log_console(game_setup setup) : setup_(std::move(setup)), home_(setup_.home) {
    own_server_ = server_address{std::string(LOOPBACK_HOST), setup_.port};
    server_ = own_server_;
    mod_ = setup_.mod;
    mod_folder_ = mod_.empty() ? setup_.base_game : mod_;
}

std::string log_console::message_path() const {
    return mod_folder_ + "/" + std::string(MESSAGE_CONFIG);
}

std::string log_console::keys_path() const { return mod_folder_ + "/" + std::string(KEYS_CONFIG); }

std::string log_console::config_path() const {
    return home_ + (home_.empty() ? "" : "/") + mod_folder_ + "/q3config.cfg";
}

void log_console::set_home(std::string home) { home_ = std::move(home); }

void log_console::set_mod(std::string folder) {
    mod_ = to_lower(folder) == to_lower(setup_.base_game) ? std::string() : folder;
    mod_folder_ = std::move(folder);
    mod_known_ = true;
}

void log_console::answer_mod(log_console_output& out) {
    mod_held_since_.reset();
    out.items.emplace_back(found_answer(question_kind::mod, mod_));
}

void log_console::answer_volume(const std::string& value, log_console_output& out) {
    out.items.emplace_back(found_answer(question_kind::volume, value));
}

void log_console::on_log(std::string_view bytes, log_console_output& out) {
    while (!bytes.empty()) {
        const std::size_t end = bytes.find('\n');
        const std::size_t room = MAX_LOG_LINE - pending_.size();
        if (end == std::string_view::npos || end > room) {
            const std::size_t taken = std::min(bytes.size(), room);
            pending_.append(bytes.substr(0, taken));
            bytes.remove_prefix(taken);
            if (pending_.size() < MAX_LOG_LINE) return;
        } else {
            pending_.append(bytes.substr(0, end));
            bytes.remove_prefix(end + 1);
        }
        std::string line = std::exchange(pending_, std::string());
        on_line(line, out);
        out.items.emplace_back(std::move(line));
    }
}

void log_console::on_line(const std::string& raw, log_console_output& out) {
    const std::string_view line = trim(raw);
    if (in_search_path_) {
        // Packages come first on a pure server ("... (N files)", then "on the pure list"); the
        // first folder is the mod's, and the listing ends with a rule line.
        if (line.ends_with(" files)") || line.ends_with("on the pure list")) return;
        in_search_path_ = false;
        if (line.starts_with("----") || line.starts_with("handle ")) return;
        const std::string folder = last_folder(line);
        if (!folder.empty()) set_mod(folder);
        if (mod_known_ && mod_held_since_) answer_mod(out);
        return;
    }
    if (is_search_path_header(line)) {
        in_search_path_ = true;
    } else if (const std::optional<std::string> volume = engine_volume_answer(line)) {
        // The engine's own answer goes on to the launcher as it is, and answers a question held
        // for it there.
        engine_volume_ = *volume;
        engine_volume_newest_ = true;
        start_volume_due_ = false;
        volume_held_since_.reset();
    } else if (line == FILE_SYSTEM_START) {
        engine_volume_newest_ = false;
        if (started_) mod_known_ = false;
    } else if (is_map_loaded(line)) {
        engine_volume_newest_ = false;
        start_volume_due_ = false;
        if (volume_held_since_) {
            volume_held_since_.reset();
            out.requests.push_back(log_requests::read_config{config_path()});
        }
        // The server the map runs on names its mod, whatever the log has shown of it.
        if (server_) out.requests.push_back(log_requests::query_info{*server_});
    } else if (is_interface_load(line)) {
        started_ = true;
    } else if (line.starts_with(SOCKET_OPENED)) {
        const std::optional<server_address> socket =
            parse_server_address(line.substr(SOCKET_OPENED.size()));
        if (socket) {
            const bool on_own = server_ == own_server_;
            own_server_->port = socket->port;
            if (on_own) server_ = own_server_;
        }
    } else if (line == SERVER_START) {
        server_ = own_server_;
    } else {
        // "<name> resolved to <address>": the engine connects to a server. Chat never makes such a
        // line: it puts the player's name and "^7:" in front.
        const std::vector<std::string> words = split_words(line);
        if (words.size() == 4 && words[1] == "resolved" && words[2] == "to") {
            server_ = words[3] == "loopback" ? own_server_ : parse_server_address(words[3]);
        }
    }
}

namespace {

// The commands of a message, one a line, as the engine runs a config file.
std::string message_file(std::string_view message) {
    std::string content = std::string(OWN_FILE_MARK) + "\n";
    for (std::string_view command : split_commands(message))
        content += std::string(trim(command)) + "\n";
    return content;
}

}  // namespace

void log_console::on_key_messages(const key_messages& keys, log_console_output& out) {
    const auto write_changed = [&](std::string_view file, const std::string& message, std::string& written) {
        if (message == written) return;
        written = message;
        out.requests.push_back(log_requests::write_file{mod_folder_ + "/" + std::string(file), message_file(message)});
    };
    write_changed(PREVIOUS_KEY_CONFIG, keys.previous, keys_written_.previous);
    write_changed(NEXT_KEY_CONFIG, keys.next, keys_written_.next);
    write_changed(MODE_KEY_CONFIG, keys.mode, keys_written_.mode);
    write_changed(PAUSE_KEY_CONFIG, keys.pause, keys_written_.pause);
}

void log_console::on_text(std::string_view text, clock::time_point now, log_console_output& out) {
    std::string message;
    for (std::string_view command : split_commands(text)) {
        const std::vector<std::string> words = split_words(command);
        if (!words.empty() && to_lower(words[0]) == "echo") {
            message += std::string(trim(command)) + "\n";
        } else {
            on_command(command, now, out);
        }
    }
    // The announcements, the mode and the refusals show when the player next presses a key.
    if (!message.empty()) {
        out.requests.push_back(
            log_requests::write_file{message_path(), std::string(OWN_FILE_MARK) + "\n" + message});
    }
}

void log_console::on_command(std::string_view command, clock::time_point now,
                             log_console_output& out) {
    const std::string name = to_lower(trim(command));
    if (name == "fs_game") {
        if (mod_known_) {
            answer_mod(out);
        } else if (!mod_held_since_) {
            mod_held_since_ = now;
        }
    } else if (name == "s_musicvolume") {
        if (engine_volume_ && engine_volume_newest_) {
            answer_volume(*engine_volume_, out);
        } else if (start_volume_due_) {
            if (!volume_held_since_) volume_held_since_ = now;
        } else {
            out.requests.push_back(log_requests::read_config{config_path()});
        }
    } else if (name == "arena0" && server_) {
        out.requests.push_back(log_requests::query_status{*server_, status_use::arena});
    } else if (name == "serverstatus" && server_) {
        out.requests.push_back(log_requests::query_status{*server_, status_use::map_name});
    }
    // The key bindings are in the keys file the engine ran at start; other texts have no answer.
}

void log_console::on_clock(clock::time_point now, log_console_output& out) {
    if (mod_held_since_ && now - *mod_held_since_ >= MOD_PATIENCE) answer_mod(out);
    if (volume_held_since_ && now - *volume_held_since_ >= START_VOLUME_PATIENCE) {
        volume_held_since_.reset();
        start_volume_due_ = false;
        out.requests.push_back(log_requests::read_config{config_path()});
    }
}

// The config answers where the engine has not printed its volume since it last wrote it; where
// the config holds none, the engine's older line is still the best news.
void log_console::on_config(const std::optional<std::string>& content, log_console_output& out) {
    std::optional<std::string> volume = content ? music_volume_setting(*content) : std::nullopt;
    if (!volume) volume = engine_volume_;
    if (volume) answer_volume(*volume, out);
}

void log_console::on_info(const std::optional<std::string>& reply, log_console_output& out) {
    if (const auto info = reply ? parse_info_reply(*reply) : std::nullopt) {
        const auto game = info->find("game");
        std::string folder(game == info->end() ? std::string_view() : trim(game->second));
        // A server of the base game names none.
        if (folder.empty()) folder = setup_.base_game;
        if (is_mod_folder_name(folder)) set_mod(folder);
    }
    // Nothing better will come for a held question: it gets what is known now.
    if (mod_held_since_) answer_mod(out);
}

void log_console::on_status(status_use use, const std::optional<std::string>& reply,
                            log_console_output& out) {
    if (!reply) return;
    const auto info = parse_status_reply(*reply);
    if (!info) return;
    const auto map = info->find("mapname");
    const bool has_map = map != info->end() && !trim(map->second).empty();
    if (use == status_use::map_name) {
        if (has_map) out.items.emplace_back(found_answer(question_kind::status, std::string(trim(map->second))));
        return;
    }
    if (const auto arena = info->find("arena0"); arena != info->end() && !arena->second.empty()) {
        out.items.emplace_back(found_answer(question_kind::arena, arena->second));
    } else if (has_map) {
        // Without the arena's name each map stands for its arena: a new map starts a new track,
        // the same map again keeps it.
        if (!std::exchange(told_no_arena_names_, true))
            out.diagnostics.emplace_back(NO_ARENA_NAMES);
        out.items.emplace_back(found_answer(question_kind::arena, std::string(trim(map->second))));
    }
}

}  // namespace q3al
