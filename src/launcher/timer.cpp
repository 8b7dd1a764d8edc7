/*
 * Callers push entries into a heap ordered by due time, and one thread waits on changed_ until the
 * top entry is due, then runs it outside the lock.
 */
#include "launcher/timer.h"

#include <exception>
#include <string>

namespace q3al {

task_timer::~task_timer() { stop(); }

void task_timer::schedule(double seconds, std::function<void()> task) {
    const auto due = std::chrono::steady_clock::now() +
                     std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds));
    std::lock_guard hold(mutex_);
    if (stopped_) return;
    due_.push(entry{due, scheduled_++, std::move(task)});
    // Started under the same lock as the stopped_ check, so no thread can appear once stop() has
    // set the flag.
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
    // A task may call stop() on the timer's own thread, which cannot join itself.
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

void task_timer::run() {
    std::unique_lock hold(mutex_);
    while (!stopped_) {
        if (due_.empty()) {
            changed_.wait(hold);
            continue;
        }
        // A timer set meanwhile may be due sooner: the wait ends on every change.
        const auto due = due_.top().due;
        if (std::chrono::steady_clock::now() < due) {
            changed_.wait_until(hold, due);
            continue;
        }
        // top() is const, but moving out only the task leaves the keys that pop() compares intact.
        std::function<void()> task = std::move(const_cast<entry&>(due_.top()).task);
        due_.pop();
        // Unlocked so that the task may itself call schedule() or stop().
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
