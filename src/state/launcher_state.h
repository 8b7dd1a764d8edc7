// The one process-wide record of run-time state, its re-entrant lock and the stop flag.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdio>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "state/game_commands.h"
#include "state/run_after.h"

namespace q3al {

// The music output belongs to the player; the state only keeps the handle, so this module needs
// no audio library.
struct audio_output;

inline constexpr const char* MODE_SEQUENTIAL = "sequential";
inline constexpr const char* MODE_SHUFFLE = "shuffle";
inline constexpr const char* MODE_LOOP = "loop";

// Every field with its initial value. Kept apart from the lock so that tests can start afresh.
struct state_fields {
    // Paths of the three list files; set to their defaults when the game is launched.
    std::string playlist_path = "undefined";
    std::string ra3_maps_path = ".";
    std::string arena0_bl_path = ".";

    // The running game: its handle (nothing until started) and, on POSIX, the launcher's side of
    // the pseudo-terminal (-1 for nothing).
    std::shared_ptr<game_process> pty_proc;
    int master_fd = -1;

    // Music player.
    std::vector<std::string> playlist;
    std::size_t playlist_index = 0;
    std::string current_mode = MODE_SHUFFLE;
    double volume = 0.5;
    bool is_playing = false;
    std::string current_song = "nosong";
    bool volumecheck = false;
    std::shared_ptr<audio_output> audio;  // nothing while the audio output is closed

    // Map override list.
    std::set<std::string> ra3_maps;

    // Following the game.
    bool is_ra3 = false;
    bool is_in_map = false;
    bool is_ra3_map = false;
    bool gametypecheck = false;
    bool arenacheck = false;
    bool serverstatus_sent = false;
    std::string last_arena0 = "undefined";
    std::string current_map = "nomap";
};

struct launcher_state : state_fields {
    // Taken for the whole of every step that reads or changes the fields or the music: a handled
    // console line, a watcher step, a delayed task, a player operation. Re-entrant because the
    // operations nest (a mode change reloads the playlist, which may start a track).
    std::recursive_mutex mutex;

    // Set once at shutdown; every thread loop ends when it sees it.
    std::atomic<bool> stop_flag{false};

    // Sets stop_flag and wakes the threads that sleep between their checks.
    void request_stop();
    // Sleeps for `seconds`, or less when stop_flag is set meanwhile; returns stop_flag.
    bool sleep_unless_stopped(double seconds);

    // A track has started or resumed: wakes the track watcher, which rests while nothing plays.
    void music_started();
    // How many times music has started so far.
    unsigned music_starts();
    // Sleeps until music starts again after `seen` starts, or stop_flag is set.
    void sleep_until_music_or_stop(unsigned seen);

    // Delayed tasks that have not finished yet; the process waits for them before it ends.
    task_tracker tasks;

    // The one source of random choices (shuffling, the first track), seeded at start. Used under
    // the state lock.
    std::mt19937_64 random{std::random_device{}()};

    // Where diagnostic lines go: standard output, or nowhere once the launcher has detached.
    std::FILE* diagnostics = stdout;
    std::mutex diagnostics_mutex;  // keeps each line whole when threads print at once

    std::mutex stop_mutex;
    std::condition_variable stop_wakeup;
    unsigned music_starts_ = 0;  // guarded by stop_mutex

    // Back to the initial values (tests run many launches in one process).
    void reset();
};

launcher_state& the_state();

using state_lock = std::lock_guard<std::recursive_mutex>;

}  // namespace q3al
