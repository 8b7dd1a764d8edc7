#include "state/run_after.h"

#include <chrono>
#include <exception>
#include <string>
#include <thread>

#include "state/diagnostics.h"
#include "state/launcher_state.h"

namespace q3al {

void task_tracker::started() {
    std::lock_guard hold(mutex_);
    ++pending_;
}

void task_tracker::finished() {
    std::lock_guard hold(mutex_);
    if (--pending_ == 0) idle_.notify_all();
}

void task_tracker::wait_until_idle() {
    std::unique_lock hold(mutex_);
    idle_.wait(hold, [this] { return pending_ == 0; });
}

int task_tracker::pending() {
    std::lock_guard hold(mutex_);
    return pending_;
}

void run_after(double seconds, std::function<void()> task) {
    task_tracker& tracker = the_state().tasks;
    tracker.started();
    try {
        std::thread([seconds, task = std::move(task), &tracker] {
            std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
            try {
                task();
            } catch (const std::exception& e) {
                // A task never takes the launcher down; what went wrong is reported like any
                // other failure.
                print_line(std::string("[DEBUG] Delayed task failed: ") + e.what());
            }
            tracker.finished();
        }).detach();
    } catch (...) {
        tracker.finished();
        throw;
    }
}

}  // namespace q3al
