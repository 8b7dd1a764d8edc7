/*
 * Translates between plain text and values for an engine followed through its log: its arguments,
 * its written config and a server's replies are parsed, and the config its keys run from is
 * generated. Nothing here touches a file or the network or keeps state between calls, so callers
 * pass in text they have already read. Input that does not fit is skipped or answered with nothing
 * instead of an error. The generated bindings exec the message files, which ties a key press to
 * what the launcher wrote beforehand.
 */
#include "engine_log/log_console.h"

#include <charconv>
#include <utility>

#include "core/console_commands.h"
#include "support/text.h"

namespace q3al {

namespace {

// The cast keeps bytes from 0x80 up, as in UTF-8 text, from counting as negative and so as control
// characters where char is signed.
bool has_control_character(std::string_view text) {
    for (char c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return true;
    }
    return false;
}

// The key/value pairs of a reply that begins with `header` and holds one info string.
std::optional<std::map<std::string, std::string>> parse_reply(std::string_view reply,
                                                              std::string_view header) {
    if (reply.size() > MAX_STATUS_REPLY || !reply.starts_with(header)) return std::nullopt;
    std::string_view info = reply.substr(header.size());
    // Only the first line after the header is the info string; in a status reply the players'
    // lines follow it.
    info = info.substr(0, info.find('\n'));
    if (!info.starts_with('\\')) return std::nullopt;
    info.remove_prefix(1);
    std::map<std::string, std::string> pairs;
    while (!info.empty()) {
        const std::size_t key_end = info.find('\\');
        // A key with no value after it ends the parse, and the pairs before it are kept.
        if (key_end == std::string_view::npos) break;
        const std::string_view key = info.substr(0, key_end);
        info.remove_prefix(key_end + 1);
        const std::size_t value_end = info.find('\\');
        std::string_view raw = info.substr(0, value_end);
        // The last value has no backslash behind it, so it takes all that is left and the loop
        // ends.
        info.remove_prefix(value_end == std::string_view::npos ? info.size() : value_end + 1);
        std::string value;
        for (char c : raw) {
            if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) value += c;
        }
        // Keys that differ only in case share one entry, and the later value wins.
        pairs[to_lower(key)] = std::move(value);
    }
    return pairs;
}

}  // namespace

std::optional<std::string> music_volume_setting(std::string_view config) {
    std::optional<std::string> found;
    for (std::string_view line : split_lines(config)) {
        const std::vector<std::string> words = split_words(line);
        if (words.size() < 3 || to_lower(words[0]) != "seta" ||
            to_lower(words[1]) != "s_musicvolume")
            continue;
        std::string value = words[2];
        // The size check keeps a lone quote from being taken for a pair: "0.25" in quotes becomes
        // 0.25, while a single quote stays and is refused below.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        if (value.empty() || value.find('"') != std::string::npos || has_control_character(value))
            continue;
        found = value;  // the last one counts, as when the engine runs the file
    }
    return found;
}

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
            // The whole value must be a number from 1 to 65535: 27960 is taken, while 27960x, 0
            // and 70000 leave the port as it was.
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
    // Only the end of the bound text is compared, so whatever stands before the bracket does not
    // matter.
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
        // With no blank after the key, it takes the whole rest and the bound text is empty, so the
        // command is skipped below.
        const std::string_view key = rest.substr(0, rest.find_first_of(" \t"));
        const std::string_view bound = trim(rest.substr(key.size()));
        if (key.empty() || bound.empty()) continue;
        // The quotes keep the semicolons inside the binding; without them the engine would end the
        // bind at the first one and run the rest while loading the file.
        config += "bind " + std::string(key) + " \"s_musicvolume; " + std::string(bound) +
                  "; exec " + std::string(message_config_of(bound)) + "\"\n";
    }
    // Typing a setting's name prints its value.
    config += "s_musicvolume\n";
    return config;
}

bool may_replace(const std::optional<std::string_view>& head) {
    // A head shorter than the mark is refused as well, so only a missing file or one that carries
    // the full mark is overwritten.
    return !head || head->starts_with(OWN_FILE_MARK);
}

std::optional<std::map<std::string, std::string>> parse_status_reply(std::string_view reply) {
    return parse_reply(reply, STATUS_REPLY_HEADER);
}

std::optional<std::map<std::string, std::string>> parse_info_reply(std::string_view reply) {
    return parse_reply(reply, INFO_REPLY_HEADER);
}

}  // namespace q3al
