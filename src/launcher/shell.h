// The shell around the launcher's decisions: it turns what happens (a console line, a timer, a
// watcher's notice, the end) into events, takes the state's one lock for the step alone, and
// carries out the actions that come out: music operations, texts for the game, timers, lines to
// print, and the list files to read.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>
#include <string_view>

#include "launcher/timer.h"
#include "player/music_output.h"
#include "state/music_snapshot.h"
#include "state/steps.h"

namespace q3al {

class shell {
public:
    // Texts for the game go to `send` once the game has started.
    using text_sink = std::function<void(std::string_view text)>;

    shell(launcher_state& state, music_output& music);
    ~shell();
    shell(const shell&) = delete;
    shell& operator=(const shell&) = delete;

    void connect_game(text_sink send);

    // From now on `observer` is given the music as the desktop sees it, at once and after every
    // step that changed it, in the order of the steps. It is called under the state's lock, so it
    // must only hand the snapshot on, never wait.
    using music_observer = std::function<void(const music_snapshot&)>;
    void observe_music(music_observer observer);

    // Steps the event and carries out its actions; any thread may deliver. What the actions
    // report (a track that started, a list file read) is stepped in turn.
    void deliver(event e);

    // The end: playback stops, pending timers are dropped, and no later event reaches the state,
    // starts or reports anything. What was decided before is carried out before it returns.
    void shut_down();

private:
    // Takes the step under the state's lock and carries out its actions in its turn; returns what
    // they report, or nothing once the shell has shut down. `closing` makes it the last step.
    std::optional<std::vector<event>> step_and_carry_out(const event& e, bool closing);
    // Carries out one action; files to read are left in `reads`, for after the turn.
    void carry_out(const action& a, std::vector<event>& reports, std::vector<const action*>& reads);
    static event read_file(const action& a);
    // Hands the music on to the observer when it changed; under mutex_.
    void show_music();

    launcher_state& state_;
    music_output& music_;
    // Guards the state; taken once per event for the step only.
    std::mutex mutex_;
    bool closed_ = false;  // after the shutdown: the state and the music output are not touched
    // Actions are carried out in the order of their steps, whichever thread made them: a stop
    // decided after a start must reach the music output after it. Each step draws a ticket under
    // the state lock and carries out its actions when the ticket comes up.
    std::mutex turn_mutex_;
    std::condition_variable turn_changed_;
    std::uint64_t tickets_ = 0;
    std::uint64_t carried_ = 0;
    text_sink send_;  // set once, before the game's first line
    music_observer music_observer_;              // under mutex_
    std::optional<music_snapshot> music_shown_;  // under mutex_
    task_timer timer_;
};

}  // namespace q3al
