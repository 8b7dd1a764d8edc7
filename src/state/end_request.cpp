/*
 * Records a request to end and passes it on by the phase of the launch: before the game starts it
 * runs the registered leave function, afterwards it wakes the thread in wait. Both paths share one
 * mutex.
 */
#include "state/end_request.h"

namespace q3al {

void end_request::leave_before_game(std::function<void()> leave) {
    std::lock_guard hold(mutex_);
    leave_ = std::move(leave);
    // A request made before leave was registered is carried out now.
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

bool end_request::requested() {
    std::lock_guard hold(mutex_);
    return requested_;
}

bool end_request::wait(const std::function<bool()>& ended) {
    std::unique_lock hold(mutex_);
    for (;;) {
        if (requested_) return true;
        // The lock is held from this check into the wait, so a child_changed arriving in between
        // is not lost: its count differs from the one seen.
        if (ended()) return false;
        const unsigned seen = child_changes_;
        changed_.wait(hold, [&] { return requested_ || child_changes_ != seen; });
    }
}

void end_request::reset() {
    std::lock_guard hold(mutex_);
    leave_ = nullptr;
    requested_ = false;
}

}  // namespace q3al
