#include "launcher/launch.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>
#include <thread>

#include "launcher/game_channel.h"
#include "launcher/instance_lock.h"
#include "launcher/platform.h"
#include "modselect/mod_choice.h"
#include "player/music_output.h"
#include "player/player.h"
#include "player/playlist.h"
#include "state/diagnostics.h"
#include "state/launcher_state.h"
#include "tracking/line_handler.h"
#include "tracking/map_lists.h"

namespace q3al {

namespace {

constexpr double TERMINATE_WAIT_SECONDS = 5.0;

bool has_argument(const std::vector<std::string>& argv, const std::string& wanted) {
    return std::find(argv.begin(), argv.end(), wanted) != argv.end();
}

// Joins a thread when it goes out of scope, whatever way the scope ends.
struct joining_thread {
    std::thread thread;
    ~joining_thread() {
        if (thread.joinable()) thread.join();
    }
};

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

// Until the game ends, or the user interrupts the launcher (Ctrl+C).
void wait_for_game(game_child& game) {
    if (game.wait_for_exit_or_interrupt()) print_line("Exiting...");
}

}  // namespace

void game_launch(const std::vector<std::string>& game_args, const std::vector<std::string>& argv) {
    launcher_state& state = the_state();
    std::string playlist_path;
    {
        state_lock hold(state.mutex);
        state.playlist_path = DEFAULT_PLAYLIST;
        state.ra3_maps_path = DEFAULT_RA3_MAPS;
        state.arena0_bl_path = DEFAULT_ARENA0_BL;
        playlist_path = state.playlist_path;
        state.playlist = load_playlist(state.playlist_path);
        state.ra3_maps = load_ra3_maps(state.ra3_maps_path);
    }
    try {
        open_audio();
    } catch (const std::exception& e) {
        throw startup_error(std::string("Cannot open the audio output: ") + e.what());
    }

    joining_thread playlist_watching{std::thread(playlist_watcher, playlist_path)};
    joining_thread track_watching{std::thread(track_watcher)};

    std::shared_ptr<game_child> game;
    std::optional<std::string> start_failure;
    try {
        game = start_game(DEFAULT_GAME_EXE, game_args, argv, handle_game_line);
        state_lock hold(state.mutex);
        state.pty_proc = game;
        state.master_fd = game->master_fd();
    } catch (const std::system_error& e) {
        start_failure = "Cannot start the game " + std::string(DEFAULT_GAME_EXE) + ": " + e.code().message();
    }

    if (game) wait_for_game(*game);

    // Shutdown, in this order, however the wait ended.
    state.request_stop();
    stop_playback();
    if (game && game->terminate()) game->wait_for_exit(TERMINATE_WAIT_SECONDS);
    if (track_watching.thread.joinable()) track_watching.thread.join();
    close_audio();
    if (game) game->finish_reading();

    if (start_failure) throw startup_error(*start_failure);
}

int main(const std::vector<std::string>& argv) {
    detach_unless_terminal();

    const std::vector<std::string> user_args = game_arguments_of(argv);
    std::vector<std::string> game_args;
    if (!has_argument(user_args, "fs_game")) {
        // The game folder is the folder of the game's executable, that is the working folder.
        const mod_choice choice = choose_mod(std::filesystem::path(DEFAULT_GAME_EXE).parent_path().string());
        if (!choice.mod) return 0;  // the menu was cancelled: no game
        game_args = {"+set", "fs_game", *choice.mod};
    }
    game_args.insert(game_args.end(), user_args.begin(), user_args.end());

    game_launch(game_args, argv);
    return 0;
}

int entry_point(const std::vector<std::string>& argv) {
    ignore_broken_pipes();
    catch_interrupts();

    std::optional<int> fd;
    std::string lock_path;
    try {
        std::tie(fd, lock_path) = acquire_single_instance(LOCK_BASE_NAME);
    } catch (const std::exception& e) {
        print_line(std::string("[DEBUG] Cannot create the lock file: ") + e.what());
        return STARTUP_ERROR_STATUS;
    }
    if (!fd) {
        print_line("Another instance is already running.");
        return 1;
    }

    int status = 0;
    try {
        status = main(argv);
    } catch (const std::exception& e) {
        print_line(std::string("[DEBUG] ") + e.what());
        status = STARTUP_ERROR_STATUS;
    }
    release_single_instance(fd, lock_path);

    // Delayed tasks still pending run after shutdown; the process ends once they have.
    the_state().tasks.wait_until_idle();
    return status;
}

}  // namespace q3al
