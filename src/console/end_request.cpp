#include "console/end_request.h"

#include <utility>

namespace q3al {

void end_request::leave_before_game(std::function<void()> leave) {
    std::lock_guard hold(mutex_);
    leave_ = std::move(leave);
    if (requested_ && leave_) leave_();
}

void end_request::game_starting() {
    // Taken under the lock: a request that is running `leave` ends the process before the game
    // can start.
    std::lock_guard hold(mutex_);
    leave_ = nullptr;
}

void end_request::request() {
    std::lock_guard hold(mutex_);
    requested_ = true;
    if (leave_) leave_();
    changed_.notify_all();
}

void end_request::child_changed() {
    std::lock_guard hold(mutex_);
    ++child_changes_;
    changed_.notify_all();
}

void end_request::follow_job(job_hooks hooks) {
    std::lock_guard hold(mutex_);
    job_ = std::move(hooks);
}

void end_request::stop_following_job() {
    std::lock_guard hold(mutex_);
    job_ = {};
}

// The hooks run without the lock: posting an event may carry out its step, which must not wait on
// a request to end.
void end_request::job_stopping() {
    job_hooks job;
    {
        std::lock_guard hold(mutex_);
        if (!job_.post || job_stopped_) return;
        job_stopped_ = true;
        job = job_;
    }
    job.stop_game();
    job.post(events::job_stopped{});
}

void end_request::job_continued() {
    job_hooks job;
    {
        std::lock_guard hold(mutex_);
        if (!std::exchange(job_stopped_, false) || !job_.post) return;
        job = job_;
    }
    job.continue_game();
    job.post(events::job_continued{});
}

bool end_request::requested() {
    std::lock_guard hold(mutex_);
    return requested_;
}

bool end_request::wait(const std::function<bool()>& ended) {
    std::unique_lock hold(mutex_);
    for (;;) {
        if (requested_) return true;
        if (ended()) return false;
        const unsigned seen = child_changes_;
        changed_.wait(hold, [&] { return requested_ || child_changes_ != seen; });
    }
}

void end_request::reset() {
    std::lock_guard hold(mutex_);
    leave_ = nullptr;
    requested_ = false;
    job_ = {};
    job_stopped_ = false;
}

}  // namespace q3al
