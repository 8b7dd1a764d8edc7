#include "state/run_after.h"

#include <exception>
#include <string>

#include "state/diagnostics.h"
#include "state/launcher_state.h"

namespace q3al {

task_timer::~task_timer() {
    {
        std::lock_guard hold(mutex_);
        ending_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void task_timer::schedule(double seconds, std::function<void()> task) {
    const auto due = std::chrono::steady_clock::now() +
                     std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds));
    std::lock_guard hold(mutex_);
    due_.push(entry{due, scheduled_++, std::move(task)});
    ++unfinished_;
    if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
    changed_.notify_all();
}

void task_timer::wait_until_idle() {
    std::unique_lock hold(mutex_);
    changed_.wait(hold, [this] { return unfinished_ == 0; });
}

int task_timer::pending() {
    std::lock_guard hold(mutex_);
    return unfinished_;
}

void task_timer::run() {
    std::unique_lock hold(mutex_);
    for (;;) {
        if (due_.empty()) {
            if (ending_) return;
            changed_.wait(hold);
            continue;
        }
        // A task scheduled meanwhile may be due sooner: the wait ends on every change.
        const auto due = due_.top().due;
        if (std::chrono::steady_clock::now() < due) {
            changed_.wait_until(hold, due);
            continue;
        }
        std::function<void()> task = std::move(const_cast<entry&>(due_.top()).task);
        due_.pop();
        hold.unlock();
        try {
            task();
        } catch (const std::exception& e) {
            // A task never takes the launcher down; what went wrong is reported like any other
            // failure.
            print_line(std::string("[DEBUG] Delayed task failed: ") + e.what());
        }
        task = nullptr;  // what the task holds goes before it counts as finished
        hold.lock();
        --unfinished_;
        changed_.notify_all();
    }
}

void run_after(double seconds, std::function<void()> task) { the_state().tasks.schedule(seconds, std::move(task)); }

}  // namespace q3al
