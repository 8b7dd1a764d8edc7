#include "core/log_following.h"

#include <string_view>
#include <utility>
#include <variant>

#include "core/console_commands.h"
#include "core/key_messages.h"
#include "support/text.h"

namespace q3al {

namespace {

constexpr std::string_view LOOPBACK_HOST = "127.0.0.1";

using answers = std::vector<engine::answer>;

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

void set_mod(log_following& log, std::string folder) {
    log.mod = to_lower(folder) == to_lower(log.setup.base_game) ? std::string() : folder;
    log.mod_folder = std::move(folder);
    log.mod_known = true;
}

void answer_mod(log_following& log, answers& out) {
    log.mod_held.reset();
    out.emplace_back(question_kind::mod, log.mod);
}

// A question held for better news waits on a timer of its own, stamped with this wait: an older
// wait never ends a newer one.
std::uint64_t hold(step_context& step, timer_kind kind, double seconds) {
    const std::uint64_t wait = step.state.next_serial();
    step.out.after(seconds, {kind});
    return wait;
}

void read_config(step_context& step, const log_following& log) {
    step.out.add(actions::read_config{config_path(log)});
}

void ask_server(step_context& step, log_following& log, server_question question,
                status_use use = status_use::arena) {
    if (!log.server || log.server_questions >= MAX_SERVER_QUESTIONS) return;
    ++log.server_questions;
    step.out.add(actions::ask_server{*log.server, question, use});
}

void start_following(log_following& log, const game_setup& setup) {
    log = log_following{};
    log.setup = setup;
    log.home = setup.home;
    log.own_server = server_address{std::string(LOOPBACK_HOST), setup.port};
    log.server = log.own_server;
    log.mod = setup.mod;
    log.mod_folder = log.mod.empty() ? setup.base_game : log.mod;
}

// The commands of a message, one a line, as the engine runs a config file.
std::string message_file(std::string_view message) {
    std::string content = std::string(OWN_FILE_MARK) + "\n";
    for (std::string_view command : split_commands(message))
        content += std::string(trim(command)) + "\n";
    return content;
}

void on_question(step_context& step, log_following& log, question_kind kind, answers& out) {
    if (kind == question_kind::mod) {
        if (log.mod_known) {
            answer_mod(log, out);
        } else if (!log.mod_held) {
            log.mod_held = hold(step, timer_kind::mod_patience, MOD_PATIENCE);
        }
    } else if (kind == question_kind::volume) {
        if (log.engine_volume && log.engine_volume_newest) {
            out.emplace_back(question_kind::volume, *log.engine_volume);
        } else if (log.start_volume_due) {
            if (!log.volume_held)
                log.volume_held =
                    hold(step, timer_kind::start_volume_patience, START_VOLUME_PATIENCE);
        } else {
            read_config(step, log);
        }
    } else if (kind == question_kind::arena) {
        ask_server(step, log, server_question::status, status_use::arena);
    } else {
        ask_server(step, log, server_question::status, status_use::map_name);
    }
}

// The config answers where the engine has not printed its volume since it last wrote it; where
// the config holds none, the engine's older line is still the best news.
void on_config(const log_following& log, std::optional<std::string> volume, answers& out) {
    if (!volume) volume = log.engine_volume;
    if (volume) out.emplace_back(question_kind::volume, *volume);
}

void on_info(log_following& log, const engine_log::server_replied& reply, answers& out) {
    if (reply.info) {
        const auto game = reply.info->find("game");
        std::string folder(game == reply.info->end() ? std::string_view() : trim(game->second));
        // A server of the base game names none.
        if (folder.empty()) folder = log.setup.base_game;
        if (is_mod_folder_name(folder)) set_mod(log, folder);
    }
    // Nothing better will come for a held question: it gets what is known now.
    if (log.mod_held) answer_mod(log, out);
}

void on_status(step_context& step, log_following& log, const engine_log::server_replied& reply,
               answers& out) {
    if (!reply.info) return;
    const auto& info = *reply.info;
    const auto map = info.find("mapname");
    const bool has_map = map != info.end() && !trim(map->second).empty();
    if (reply.use == status_use::map_name) {
        if (has_map) out.emplace_back(question_kind::status, std::string(trim(map->second)));
        return;
    }
    if (const auto arena = info.find("arena0"); arena != info.end() && !arena->second.empty()) {
        out.emplace_back(question_kind::arena, arena->second);
    } else if (has_map) {
        // Without the arena's name each map stands for its arena: a new map starts a new track,
        // the same map again keeps it.
        if (!std::exchange(log.told_no_arena_names, true))
            step.out.print(std::string(NO_ARENA_NAMES));
        out.emplace_back(question_kind::arena, std::string(trim(map->second)));
    }
}

void on_server_replied(step_context& step, log_following& log,
                       const engine_log::server_replied& reply, answers& out) {
    if (log.server_questions > 0) --log.server_questions;
    if (reply.question == server_question::info) {
        on_info(log, reply, out);
    } else {
        on_status(step, log, reply, out);
    }
}

void on_search_path_entry(log_following& log, const engine_log::search_path_entry& entry,
                          answers& out) {
    // Packages come first on a pure server; the first folder is the mod's.
    if (!log.listing_search_path || entry.package) return;
    log.listing_search_path = false;
    if (!entry.folder.empty()) set_mod(log, entry.folder);
    if (log.mod_known && log.mod_held) answer_mod(log, out);
}

// What the log device, its reads and its server questions tell.
void on_news(step_context& step, log_following& log, const engine_log::news& news, answers& out) {
    std::visit(
        overloaded{
            [&](const engine_log::search_path_listed&) { log.listing_search_path = true; },
            [&](const engine_log::search_path_entry& entry) {
                on_search_path_entry(log, entry, out);
            },
            [&](const engine_log::file_system_start&) {
                log.engine_volume_newest = false;
                if (log.started) log.mod_known = false;
            },
            [&](const engine_log::socket_opened& socket) {
                const bool on_own = log.server == log.own_server;
                log.own_server.port = socket.port;
                if (on_own) log.server = log.own_server;
            },
            [&](const engine_log::server_start&) { log.server = log.own_server; },
            [&](const engine_log::server_resolved& resolved) {
                log.server = resolved.loopback ? std::optional(log.own_server) : resolved.address;
            },
            [&](const engine_log::followed& followed) { start_following(log, followed.setup); },
            [&](const engine_log::found& found) { log.home = found.home; },
            [&](const engine_log::config_read& read) { on_config(log, read.volume, out); },
            [&](const engine_log::server_replied& reply) {
                on_server_replied(step, log, reply, out);
            },
        },
        news);
}

// The device's news and the outcomes of its reads come from other threads, between the log's
// lines: only a line of the log ends the listing of the search path.
bool is_log_line(const engine_event& e) {
    const auto* news = std::get_if<engine::from_log>(&e);
    if (news == nullptr) return true;
    return std::holds_alternative<engine_log::search_path_listed>(news->what) ||
           std::holds_alternative<engine_log::search_path_entry>(news->what) ||
           std::holds_alternative<engine_log::file_system_start>(news->what) ||
           std::holds_alternative<engine_log::socket_opened>(news->what) ||
           std::holds_alternative<engine_log::server_start>(news->what) ||
           std::holds_alternative<engine_log::server_resolved>(news->what);
}

bool is_search_path_entry(const engine_event& e) {
    const auto* news = std::get_if<engine::from_log>(&e);
    return news != nullptr && std::holds_alternative<engine_log::search_path_entry>(news->what);
}

}  // namespace

std::string message_path(const log_following& log) {
    return log.mod_folder + "/" + std::string(MESSAGE_CONFIG);
}

std::string config_path(const log_following& log) {
    return log.home + (log.home.empty() ? "" : "/") + log.mod_folder + "/q3config.cfg";
}

std::vector<engine::answer> follow_log(step_context& step, const engine_event& e) {
    answers out;
    if (const auto* news = std::get_if<engine::from_log>(&e);
        news != nullptr && std::holds_alternative<engine_log::followed>(news->what)) {
        step.state.log.emplace();
    }
    if (!step.state.log) return out;
    log_following& log = *step.state.log;
    if (is_log_line(e) && !is_search_path_entry(e)) log.listing_search_path = false;
    std::visit(overloaded{
                   [&](const engine::from_log& news) { on_news(step, log, news.what, out); },
                   [&](const engine::answer& answer) {
                       // The engine's own answer goes on to the launcher as it is, and answers a
                       // question held for it.
                       if (answer.kind != question_kind::volume) return;
                       log.engine_volume = answer.value;
                       log.engine_volume_newest = true;
                       log.start_volume_due = false;
                       log.volume_held.reset();
                   },
                   [&](const engine::map_loaded&) {
                       log.engine_volume_newest = false;
                       log.start_volume_due = false;
                       if (log.volume_held) {
                           log.volume_held.reset();
                           read_config(step, log);
                       }
                       // The server the map runs on names its mod, whatever the log has shown of
                       // it.
                       ask_server(step, log, server_question::info);
                   },
                   [&](const engine::interface_loaded&) { log.started = true; },
                   [&](const auto&) {},
               },
               e);
    return out;
}

namespace {

void write_key_files(step_context& step, log_following& log) {
    // A start under way passes over the entries that fail a batch at a time, and the keys' next
    // and previous tracks are found by walking past every failed entry: walked after each batch,
    // a long run of missing files would cost its length squared. The files follow the outcome.
    if (std::holds_alternative<phase::starting>(step.state.music)) return;
    const key_messages keys = messages_of_keys(step.state);
    const auto write_changed = [&](std::string_view file, const std::string& message,
                                   std::string& written) {
        if (message == written) return;
        written = message;
        step.out.add(
            actions::write_file{log.mod_folder + "/" + std::string(file), message_file(message)});
    };
    write_changed(PREVIOUS_KEY_CONFIG, keys.previous, log.keys_written.previous);
    write_changed(NEXT_KEY_CONFIG, keys.next, log.keys_written.next);
    write_changed(MODE_KEY_CONFIG, keys.mode, log.keys_written.mode);
    write_changed(PAUSE_KEY_CONFIG, keys.pause, log.keys_written.pause);
}

// Whether the step waits for something the log is to tell soon.
bool awaits_log(const launcher_state& state, const log_following& log) {
    return state.is_ra3() || log.mod_held || log.volume_held;
}

}  // namespace

void finish_log_step(step_context& step) {
    if (!step.state.log) return;
    log_following& log = *step.state.log;
    write_key_files(step, log);
    const double every = awaits_log(step.state, log) ? LOG_LOOK_CLOSE : LOG_LOOK_IDLE;
    if (every != log.look_every) {
        log.look_every = every;
        step.out.add(actions::look_at_log{every});
    }
}

std::vector<engine::answer> put_to_log(step_context& step, question_kind kind) {
    answers out;
    if (step.state.log) on_question(step, *step.state.log, kind, out);
    return out;
}

std::vector<engine::answer> on_log_patience(step_context& step, const timer_purpose& purpose) {
    answers out;
    if (!step.state.log) return out;
    log_following& log = *step.state.log;
    if (purpose.kind == timer_kind::mod_patience && log.mod_held) {
        answer_mod(log, out);
    } else if (purpose.kind == timer_kind::start_volume_patience && log.volume_held) {
        log.volume_held.reset();
        log.start_volume_due = false;
        read_config(step, log);
    }
    return out;
}

}  // namespace q3al
