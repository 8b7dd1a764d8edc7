#include "shell/launch.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <system_error>

#include "console/end_request.h"
#include "console/game_channel.h"
#include "core/launcher_state.h"
#include "core/map_lists.h"
#include "core/playlist.h"
#include "menu/error_window.h"
#include "menu/mod_choice.h"
#include "music/playlist_file.h"
#include "shell/command_line.h"
#include "shell/instance_lock.h"
#include "shell/list_files.h"
#include "shell/platform.h"
#include "shell/session.h"
#include "support/diagnostics.h"
#include "support/files.h"

namespace q3al {

namespace {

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

}  // namespace

void game_launch(const std::vector<std::string>& game_args, const std::vector<std::string>& argv,
                 end_request& ending) {
    // The random choices (shuffling, the first track) differ from run to run.
    session::setup what{launcher_state{std::random_device{}()}, {}, {}, {}};
    what.state.playlist_path = DEFAULT_PLAYLIST;
    what.state.ra3_maps_path = DEFAULT_RA3_MAPS;
    what.state.arena0_bl_path = DEFAULT_ARENA0_BL;
    playlist_file first_playlist = read_playlist_file(what.state.playlist_path);
    const name_list_file overrides = read_name_list(what.state.ra3_maps_path);
    what.state.ra3_maps = overrides.names;
    what.first = {events::playlist_read{std::move(first_playlist)}};
    what.notes = name_list_notes(list_kind::map_overrides, overrides);
    what.game = {DEFAULT_GAME_EXE, game_args, echo_requested(argv, SWITCHES_IGNORE_CASE),
                 typed_lines_reach_game(), console_elsewhere()};

    std::optional<session> running;
    try {
        running.emplace(std::move(what), ending, process_output());
    } catch (const game_start_error& e) {
        // What had started has ended by now, in order.
        throw startup_error("Cannot start the game " + std::string(DEFAULT_GAME_EXE) + ": " +
                            e.what());
    }
    // Until the game ends, or the launcher is asked to end (Ctrl+C, Ctrl+\\, SIGTERM, SIGHUP).
    if (running->wait_for_game(ending)) print_line("Exiting...");
    // The session's end: "quit" typed into the game, the music stopped, and everything ended in
    // order, however the wait ended; after it nothing starts and nothing is reported any more.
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
        print_answer(usage_text(DEFAULT_GAME_EXE, start_log_path().string(), manual_reference()));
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
