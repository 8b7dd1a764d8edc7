// The session: the one owner of everything that lives while the game runs. It starts, in this
// order, the music output, the shell (the event loop and its state), the watchers, the game with
// its console reader and writer, the check that the audio output opens (while the game loads), the
// following of the terminal's job control, and the desktop's media keys; and it ends them in the
// reverse order, in its destructor, on every way out (a constructor that throws half way ends what
// it had started, in the same order).
#pragma once

#include <future>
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
#include "support/diagnostics.h"

namespace q3al {

class end_request;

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

    // Starts it all. Throws startup_error when the audio output cannot be opened (the game, started
    // meanwhile, is ended first), and game_start_error when the game cannot be started (what was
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
    playlist_watcher playlist_watching_;
    track_watcher track_watching_;
    running_game game_;
    std::future<std::optional<std::string>> audio_check_;  // while the game loads
    job_following job_;
    std::optional<mpris_service> desktop_;
};

}  // namespace q3al
