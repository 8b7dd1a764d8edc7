#include "launcher/launch.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <system_error>
#include <thread>

#include "channel/game_channel.h"
#include "launcher/command_line.h"
#include "launcher/instance_lock.h"
#include "launcher/platform.h"
#include "launcher/shell.h"
#include "modselect/error_window.h"
#include "modselect/mod_choice.h"
#include "mpris/mpris_service.h"
#include "player/music_output.h"
#include "player/playlist.h"
#include "player/watchers.h"
#include "state/diagnostics.h"
#include "state/end_request.h"
#include "state/files.h"
#include "state/launcher_state.h"
#include "tracking/map_lists.h"
#include "tracking/step.h"

namespace q3al {

namespace {

constexpr double TERMINATE_WAIT_SECONDS = 5.0;
// After SIGKILL the game's end is only a matter of the system reaping it.
constexpr double KILL_WAIT_SECONDS = 1.0;
// The reader normally sees the end of the game's output as soon as the game has ended; something
// the game started may hold the console open for good, and the launcher does not wait for that.
constexpr double READER_WAIT_SECONDS = 2.0;
// At the end the output buffer is written out, unless the terminal has stopped reading it.
constexpr double OUTPUT_WAIT_SECONDS = 2.0;

// The arguments meant for the game: all after the program path but the launcher's own switches,
// unchanged and in order. The engine would join a switch to the command before it ("+set fs_game
// arena --debug" sets the mod to "arena --debug").
std::vector<std::string> game_arguments_of(const std::vector<std::string>& argv) {
    std::vector<std::string> args;
    for (std::size_t i = 1; i < argv.size(); ++i) {
        if (!is_echo_switch(argv[i], SWITCHES_IGNORE_CASE)) args.push_back(argv[i]);
    }
    return args;
}

// Why the game in the working folder cannot be started, said so that a player knows what to do;
// nothing when it can be.
std::optional<std::string> game_problem(const std::string& game_exe) {
    std::error_code error;
    const std::string folder = utf8_text(std::filesystem::current_path(error));
    switch (game_file_state(game_exe)) {
        case game_file::missing:
            return "No game here: " + game_exe + " not found in " + folder +
                   ". Run q3a-launcher from the game folder, the one that holds " +
                   std::filesystem::path(game_exe).filename().string() + ".";
        case game_file::not_executable:
            return game_exe + " in " + folder + " is not executable: chmod +x " + game_exe;
        case game_file::ready:
            break;
    }
    return std::nullopt;
}

// A start that failed, as the output shows it and as a player is told it in a window.
struct startup_failure {
    std::string line;    // the diagnostic line
    std::string reason;  // the same without the "[DEBUG] " in front
};

// The failure goes to the output and the log of the start and, for a player who has no terminal
// to read it in, into a window. Another instance running is not a failure: it stays silent.
void report_startup_failure(const startup_failure& failure) {
    print_line(failure.line);
    end_start_log();
    if (!output_is_terminal()) show_error_window(failure.reason);
}

void print_answer(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

// Until the game ends, or the launcher is asked to end (Ctrl+C, Ctrl+\\, SIGTERM, SIGHUP).
void wait_for_game(game_channel& game, end_request& ending) {
    if (game.wait_for_exit_or_interrupt(ending)) print_line("Exiting...");
}

// Asks the game to end, and ends it when it has not after TERMINATE_WAIT_SECONDS: an engine can
// hang in its own SIGTERM handler.
void end_game(game_channel& game) {
    if (!game.terminate() || game.wait_for_exit(TERMINATE_WAIT_SECONDS)) return;
    game.kill();
    game.wait_for_exit(KILL_WAIT_SECONDS);
}

}  // namespace

void game_launch(const std::vector<std::string>& game_args, const std::vector<std::string>& argv,
                 end_request& ending) {
    launcher_state state;
    state.playlist_path = DEFAULT_PLAYLIST;
    state.ra3_maps_path = DEFAULT_RA3_MAPS;
    state.arena0_bl_path = DEFAULT_ARENA0_BL;
    const playlist_file first_playlist = read_playlist_file(state.playlist_path);
    const name_list_file overrides = read_name_list(state.ra3_maps_path);
    state.ra3_maps = overrides.names;

    std::optional<music_output> music;
    try {
        music.emplace();
    } catch (const std::exception& e) {
        throw startup_error(std::string("Cannot open the audio output: ") + e.what());
    }

    // Shared with the console reader, which may outlive this function by the time it takes to
    // notice that the shell has shut down.
    const std::string playlist_path = state.playlist_path;
    // The playlist read at start is the first event, stepped before the loop starts: what it says
    // comes first.
    const auto decisions =
        std::make_shared<shell>(std::move(state), *music, process_output(), std::vector<event>{events::playlist_read{first_playlist}});
    for (const std::string& note : name_list_notes(list_kind::map_overrides, overrides)) print_line(note);
    const auto deliver = [decisions](event e) { decisions->deliver(std::move(e)); };
    std::optional<playlist_watcher> playlist_watching(std::in_place, playlist_path, deliver, process_output());
    std::optional<track_watcher> track_watching(std::in_place, *music, deliver);

    std::shared_ptr<game_channel> game;
    std::optional<mpris_service> desktop;
    std::optional<std::string> start_failure;
    try {
        // From here on a request to end waits for the game's shutdown instead of ending the
        // launcher at once.
        ending.game_starting();
        game = game_channel::start(
            {DEFAULT_GAME_EXE, game_args, echo_requested(argv, SWITCHES_IGNORE_CASE), typed_lines_reach_game()},
            process_output(),
            [decisions](std::vector<std::string>& lines) { decisions->deliver_lines(lines); },
            [decisions](const engine_event& e) { decisions->deliver(events::engine_line{e}); },
            [decisions](std::uint64_t serial, bool read) {
                decisions->deliver(events::text_read{serial, read});
            });
        decisions->connect_game([channel = std::weak_ptr<game_channel>(game)](const actions::send& text) {
            if (const auto game = channel.lock()) {
                game->send(text.text, text.role, text.serial);
            } else {
                print_line("[DEBUG] Failed to send command: the game has ended");
            }
        });
        // A game that reads no typed commands shows each key's message from a file written ahead.
        if (game->shows_key_messages()) {
            decisions->show_key_messages([channel = std::weak_ptr<game_channel>(game)](const key_messages& keys) {
                if (const auto game = channel.lock()) game->show_key_messages(keys);
            });
        }
        // The game's time stands still while it is stopped, by the launcher's job or from outside.
        game->follow_stops([decisions](bool stopped) { decisions->game_stopped(stopped); });
        // Ctrl+Z stops the game with the launcher, and "fg" or "bg" continues both.
        const std::weak_ptr<game_channel> channel(game);
        ending.follow_job({[channel] {
                               if (const auto g = channel.lock()) g->stop_with_job();
                           },
                           [channel] {
                               if (const auto g = channel.lock()) g->continue_with_job();
                           },
                           deliver});
        end_start_log();  // the game has started: the log of the start is complete
        // The desktop's media keys and now-playing display, once there is a game to play for.
        desktop.emplace(deliver, process_output());
        decisions->observe_music([&desktop](const music_snapshot& music) { desktop->publish(music); });
    } catch (const game_start_error& e) {
        start_failure = "Cannot start the game " + std::string(DEFAULT_GAME_EXE) + ": " + e.what();
    }

    if (game) wait_for_game(*game, ending);

    // Shutdown, in this order, however the wait ended: after it nothing starts and nothing is
    // reported any more.
    ending.stop_following_job();
    decisions->shut_down();
    desktop.reset();  // no step is left to publish to it
    track_watching.reset();
    playlist_watching.reset();
    if (game) {
        game->stop_commands();
        end_game(*game);
    }
    music.reset();
    if (game) game->finish_reading(READER_WAIT_SECONDS);

    if (start_failure) throw startup_error(*start_failure);
}

int main(const std::vector<std::string>& argv, end_request& ending) {
    detach_unless_terminal();
    // Said first, before any window: without a game nothing else the launcher does matters.
    if (const auto problem = game_problem(DEFAULT_GAME_EXE)) throw no_game_error(*problem);

    const std::vector<std::string> user_args = game_arguments_of(argv);
    std::vector<std::string> game_args;
    if (std::none_of(user_args.begin(), user_args.end(), names_mod_setting)) {
        // The game folder is the folder of the game's executable, that is the working folder.
        const mod_choice choice = choose_mod(std::filesystem::path(DEFAULT_GAME_EXE).parent_path().string());
        if (!choice.mod) return 0;  // the menu was cancelled: no game
        game_args = {"+set", "fs_game", *choice.mod};
    }
    game_args.insert(game_args.end(), user_args.begin(), user_args.end());

    game_launch(game_args, argv, ending);
    return 0;
}

int entry_point(const std::vector<std::string>& argv) {
    // Answered before anything else: no lock, no window, no game.
    const launcher_switches own = read_launcher_switches(argv, SWITCHES_IGNORE_CASE);
    if (own.help) {
        print_answer(usage_text(DEFAULT_GAME_EXE, start_log_path().string()));
        return 0;
    }
    if (own.version) {
        print_answer(version_text());
        return 0;
    }

    ignore_broken_pipes();
    keep_running_in_the_background();
    end_request ending;
    const end_request_watch end_requests(ending);  // before any other thread starts

    std::optional<int> fd;
    std::string lock_path;
    try {
        std::tie(fd, lock_path) = acquire_single_instance(LOCK_BASE_NAME);
    } catch (const std::exception& e) {
        begin_start_log(start_log_path());
        const std::string reason = std::string("Cannot create the lock file: ") + e.what();
        report_startup_failure({"[DEBUG] " + reason, reason});
        flush_diagnostics(OUTPUT_WAIT_SECONDS);
        return STARTUP_ERROR_STATUS;
    }
    if (!fd) {
        print_line("Another instance is already running.");
        flush_diagnostics(OUTPUT_WAIT_SECONDS);  // nothing else writes it out before the exit
        return 1;
    }
    // This launcher is the one that starts: what it says up to the game's start is kept for a
    // player who has no terminal (the log of another instance is left alone).
    begin_start_log(start_log_path());

    // Before the game has started there is nothing to shut down: a request to end (Ctrl+C while
    // the mod menu counts down, say) ends the launcher at once, as a cancelled menu does.
    ending.leave_before_game([&fd, &lock_path] {
        print_line("Exiting...");
        release_single_instance(fd, lock_path);
        flush_diagnostics(OUTPUT_WAIT_SECONDS);
        std::fflush(nullptr);
        std::_Exit(0);
    });

    int status = 0;
    std::optional<startup_failure> failure;
    try {
        status = main(argv, ending);
    } catch (const no_game_error& e) {
        failure = startup_failure{e.what(), e.what()};
    } catch (const std::exception& e) {
        failure = startup_failure{std::string("[DEBUG] ") + e.what(), e.what()};
    }
    ending.game_starting();  // the lock is released below, not by a late request
    release_single_instance(fd, lock_path);
    if (failure) {
        // The lock is released first: a start made while the window is up is not turned away.
        report_startup_failure(*failure);
        status = STARTUP_ERROR_STATUS;
    }

    // What is still in the output buffer is written, unless nothing reads it.
    flush_diagnostics(OUTPUT_WAIT_SECONDS);
    return status;
}

}  // namespace q3al
