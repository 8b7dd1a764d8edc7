// The one process-wide record of run-time state, its re-entrant lock and the stop flag.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdio>
#include <fstream>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "state/end_request.h"
#include "state/game_commands.h"
#include "state/run_after.h"

namespace q3al {

// The music output belongs to the player; the state only keeps the handle, so this module needs
// no audio library.
struct audio_output;

inline constexpr const char* MODE_SEQUENTIAL = "sequential";
inline constexpr const char* MODE_SHUFFLE = "shuffle";
inline constexpr const char* MODE_LOOP = "loop";

using steady_time = std::chrono::steady_clock::time_point;

// A question typed into the game's console is asked once while its answer is awaited. The engine
// answers every command it reads, so an answer that has not come after this long was lost on the
// way (for example a command dropped while the game was busy), and the question may be asked again.
inline constexpr std::chrono::seconds QUESTION_PATIENCE{10};

// Whether a question asked at `asked` (its flag still set) may be asked again now.
inline bool may_ask(bool awaited, steady_time asked) {
    return !awaited || std::chrono::steady_clock::now() - asked >= QUESTION_PATIENCE;
}

// A start of the music held back until the game has told its music volume, so that the first
// track never sounds at the launcher's own default first.
enum class held_start { none, current_track, next_track };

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
    steady_time volume_asked{};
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

    // When each question was last typed (see may_ask).
    steady_time gametype_asked{};
    steady_time arena_asked{};
    steady_time serverstatus_asked{};

    // The engine loads its game code ("vm/cgame.qvm") only to enter a map: from then until the
    // map has loaded, or the interface loads again, the player is not in the menus.
    bool map_loading = false;
    // A map finished loading while the mod was still being asked for (a map named on the command
    // line loads before the game answers): it is followed once the answer names the arena mod.
    bool map_load_pending = false;
    // What the last "arena0" answer made of its map, kept for the same arena loaded again.
    bool last_arena0_is_ra3_map = false;
    // The keys are bound once each time the mod becomes active, after any map check under way.
    bool bindings_due = false;
    // Whether the game has answered a volume question in this session.
    bool game_volume_known = false;
    held_start start_held = held_start::none;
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

    // Delayed tasks on their timer; the process waits for those still pending before it ends.
    task_timer tasks;

    // Requests to end the launcher (Ctrl+C, SIGTERM, SIGHUP) and ends of children, as the
    // launcher's watcher thread sees them.
    end_request ending;

    // The one source of random choices (shuffling, the first track), seeded at start. Used under
    // the state lock.
    std::mt19937_64 random{std::random_device{}()};

    // Where diagnostic lines go: standard output, or nowhere once the launcher has detached.
    std::FILE* diagnostics = stdout;
    std::mutex diagnostics_mutex;  // keeps each line whole when threads print at once
    // The log of this start, written beside the output until the game has started; nothing
    // before and after. Guarded by diagnostics_mutex.
    std::unique_ptr<std::ofstream> start_log;

    std::mutex stop_mutex;
    std::condition_variable stop_wakeup;
    unsigned music_starts_ = 0;  // guarded by stop_mutex

    // Back to the initial values (tests run many launches in one process).
    void reset();
};

launcher_state& the_state();

using state_lock = std::lock_guard<std::recursive_mutex>;

}  // namespace q3al
