// The session: the one owner of everything that lives while the game runs. It starts, in this
// order, the music output, the shell (the event loop and its state), the game with its console
// reader and writer, the watchers, the check that the audio output opens (while the game loads),
// the following of the terminal's job control, and the desktop's media keys; and it ends them in the
// reverse order, in its destructor, on every way out (a constructor that throws half way ends what
// it had started, in the same order).
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "console/game_channel.h"
#include "core/steps.h"
#include "media_keys/mpris_service.h"
#include "music/music_output.h"
#include "music/watchers.h"
#include "shell/shell.h"
#include "support/bounded_thread.h"
#include "support/diagnostics.h"

namespace q3al {

class end_request;

// How long the check that the audio output opens is waited for, once the game has started. The
// check loads the music libraries (about seventy, from a cold disk in a second or two) and opens
// the device (a sound server answers within a second); an output that has not opened by then is
// stuck (a device held open elsewhere, a server that does not answer), and the start fails as if
// it had not opened.
inline constexpr std::chrono::seconds AUDIO_CHECK_LIMIT{5};
// Why such a check failed.
inline constexpr const char* AUDIO_CHECK_TOO_SLOW = "it did not open within 5 s";

class session {
  public:
    // What the session starts with: the state (its list paths set, the override list read), the
    // events stepped before the loop starts (the playlist read at start), the lines printed right
    // after them, and the game to start.
    struct setup {
        launcher_state state;
        std::vector<event> first;
        std::vector<std::string> notes;
        game_start game;
    };

    // Starts it all. Throws startup_error when the audio output cannot be opened, or has not
    // opened within AUDIO_CHECK_LIMIT (the game, started meanwhile, is ended first), and
    // game_start_error when the game cannot be started (what was
    // started is ended first).
    session(setup what, end_request& ending, line_output& output);
    // Types "quit" into the game and ends the decisions (the music stops at once), then ends the
    // parts in the reverse order of their start; the game's end is bounded
    // (game_channel::end_game).
    ~session();
    session(const session&) = delete;
    session& operator=(const session&) = delete;

    // Waits until the game has ended or an end of the launcher is requested; true for a request.
    bool wait_for_game(end_request& ending);

  private:
    // The game for the session's time, ended as a player ends it when it goes.
    struct running_game {
        running_game(const game_start& what, end_request& ending, line_output& output,
                     const std::shared_ptr<shell>& decisions);
        ~running_game();
        std::shared_ptr<game_channel> channel;
    };
    // The check that the audio output opens, on a thread of its own while the game starts.
    struct audio_check {
        explicit audio_check(music_output& music);
        // Whether the check has answered by `deadline`. One that has not is left behind, stuck in
        // the audio library: the music output it uses must then never be freed.
        bool answered_by(std::chrono::steady_clock::time_point deadline);
        const std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
        // Why it failed, or nothing: written by the thread before it ends, read once it has
        // answered.
        const std::shared_ptr<std::optional<std::string>> failure =
            std::make_shared<std::optional<std::string>>();
        bounded_thread thread;
    };
    // The terminal's Ctrl+Z and "fg" stop and continue the game with the launcher, for as long as
    // this lives.
    struct job_following {
        job_following(end_request& ending, const std::shared_ptr<game_channel>& game,
                      const event_sink& deliver);
        ~job_following();
        end_request& ending;
    };

    line_output& output_;
    const std::string playlist_path_;
    std::unique_ptr<music_output> music_;
    // Shared with the console reader, which may outlive the session by the time it takes to notice
    // that the shell has shut down.
    std::shared_ptr<shell> decisions_;
    running_game game_;
    // After the game: the game waits for no thread it does not need. A change of the playlist in
    // the few milliseconds between its first read and the watcher's start goes unseen, as it did
    // when the watcher came first.
    playlist_watcher playlist_watching_;
    track_watcher track_watching_;
    audio_check audio_check_;  // while the game loads
    job_following job_;
    std::optional<mpris_service> desktop_;
};

}  // namespace q3al
