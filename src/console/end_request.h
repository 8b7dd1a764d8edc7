// How the launcher learns that it should end: a request from outside (Ctrl+C, SIGTERM, SIGHUP) or
// the end of a child process, both reported by the launcher's watcher thread. Before the game has
// started there is nothing to wait for, so a request ends the launcher at once.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>

#include "core/steps.h"

namespace q3al {

// What the launcher's job stopping (Ctrl+Z) and going on again ("fg", "bg") means while the game
// runs: the game stops and goes on with it, and the launcher's decisions hear of it.
struct job_hooks {
    std::function<void()> stop_game;
    std::function<void()> continue_game;
    std::function<void(event)> post;  // events::job_stopped, events::job_continued
};

class end_request {
public:
    // From now until game_starting(), a request runs `leave`, which ends the process. A request
    // that came before is acted on at once.
    void leave_before_game(std::function<void()> leave);
    // The game is about to start: from now on a request is kept for wait().
    void game_starting();

    // The watcher thread: the user or the system asks the launcher to end.
    void request();
    // The watcher thread: a child process may have ended.
    void child_changed();

    // While the game runs, the job's stops and continuations go to `hooks`.
    void follow_job(job_hooks hooks);
    void stop_following_job();
    // The watcher thread: the terminal stops the launcher's job, which is about to stop itself.
    void job_stopping();
    // The watcher thread: the job goes on. Only a job that job_stopping() stopped goes on.
    void job_continued();

    bool requested();
    // Waits until `ended()` holds or an end is requested; true for a request. `ended` is tested
    // at the start and after every child change.
    bool wait(const std::function<bool()>& ended);

    // Back to the start (tests run many sessions in one process).
    void reset();

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::function<void()> leave_;
    bool requested_ = false;
    unsigned child_changes_ = 0;
    job_hooks job_;
    bool job_stopped_ = false;
};

}  // namespace q3al
