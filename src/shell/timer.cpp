/*
 * Keeps pending tasks in a queue ordered by due time, then by order of setting, and runs them on
 * one thread started by the first schedule. Due times are in held time: the steady clock minus
 * what hold and release have counted as standing still. The mutex guards the queue, the hold state
 * and the stop flag, and changed_ wakes the thread to look at them afresh.
 */
#include "shell/timer.h"

#include <exception>
#include <string>

namespace q3al {

task_timer::~task_timer() { stop(); }

task_timer::clock::time_point task_timer::now_locked(clock::time_point steady) const {
    // While held, the reading is frozen at the moment the hold began: with 5 s held earlier and a
    // hold begun at steady 100, it reads 95 until the release.
    return (held_ != 0 ? held_since_ : steady) - held_for_;
}

task_timer::clock::time_point task_timer::now() {
    const auto steady = clock::now();
    std::lock_guard hold(mutex_);
    return now_locked(steady);
}

void task_timer::hold(clock_hold cause) {
    const auto steady = clock::now();
    std::lock_guard hold(mutex_);
    if (held_ == 0) held_since_ = steady;
    held_ |= static_cast<unsigned>(cause);
}

void task_timer::release(clock_hold cause) {
    const auto steady = clock::now();
    {
        std::lock_guard hold(mutex_);
        const unsigned before = held_;
        held_ &= ~static_cast<unsigned>(cause);
        // With both causes set (3), releasing job leaves 2 and the clock still stands. A release
        // with nothing held must not add the time since an old held_since_.
        if (before == 0 || held_ != 0) return;
        held_for_ += steady - held_since_;
    }
    changed_.notify_all();
}

void task_timer::schedule(double seconds, std::function<void()> task) {
    const auto steady = clock::now();
    std::lock_guard hold(mutex_);
    if (stopped_) return;
    const auto due = now_locked(steady) + std::chrono::duration_cast<clock::duration>(
                                              std::chrono::duration<double>(seconds));
    due_.push(entry{due, scheduled_++, std::move(task)});
    if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
    changed_.notify_all();
}

void task_timer::stop() {
    {
        std::lock_guard hold(mutex_);
        stopped_ = true;
        due_ = {};
    }
    changed_.notify_all();
    // A task may call stop itself: the timer thread cannot join itself, so it ends after the task
    // returns.
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

void task_timer::run() {
    std::unique_lock hold(mutex_);
    while (!stopped_) {
        // Nothing falls due while the clock is held; its release wakes the wait.
        if (due_.empty() || held_ != 0) {
            changed_.wait(hold);
            continue;
        }
        // A timer set meanwhile may be due sooner: the wait ends on every change.
        const auto steady = clock::now();
        const auto game_now = now_locked(steady);
        const auto due = due_.top().due;
        if (game_now < due) {
            // The wait is in steady time, so the remaining game time is added to it: at steady 130
            // with 35 held, a task due at 100 has 5 left and is waited for until 135.
            changed_.wait_until(hold, steady + (due - game_now));
            continue;
        }
        // top() gives only const access; moving the task out leaves due and order intact, which
        // pop still compares.
        std::function<void()> task = std::move(const_cast<entry&>(due_.top()).task);
        due_.pop();
        hold.unlock();
        try {
            task();
        } catch (const std::exception& e) {
            output_.print(std::string("[DEBUG] ") + e.what());
        }
        hold.lock();
    }
}

}  // namespace q3al
