/*
 * Runs queued tasks in order on a thread that shares ownership of the lane, so the queue and its
 * mutex stay valid even when finish_by gives up at its deadline and the worker is destroyed.
 */
#include "shell/worker.h"

#include <exception>
#include <string>

#include "support/diagnostics.h"

namespace q3al {

serial_worker::serial_worker(line_output& output) : lane_(std::make_shared<lane>(output)) {}

serial_worker::~serial_worker() { finish_by(false, std::chrono::steady_clock::now()); }

void serial_worker::add(std::function<void()> task) {
    {
        std::lock_guard hold(lane_->mutex);
        if (lane_->finishing) return;
        lane_->tasks.push_back(std::move(task));
        if (!thread_) thread_.emplace([tasks = lane_] { tasks->run(); });
    }
    lane_->changed.notify_one();
}

bool serial_worker::finish_by(bool run_queued, std::chrono::steady_clock::time_point deadline) {
    {
        std::lock_guard hold(lane_->mutex);
        lane_->finishing = true;
        if (!run_queued) lane_->tasks.clear();
    }
    // Wakes an idle thread so that it sees finishing and returns.
    lane_->changed.notify_one();
    // No task can start the thread any more.
    return !thread_ || thread_->end_by(deadline);
}

void serial_worker::lane::run() {
    std::unique_lock hold(mutex);
    for (;;) {
        // Queued tasks are still run after finishing is set; the thread returns only once the
        // queue is empty.
        changed.wait(hold, [this] { return finishing || !tasks.empty(); });
        if (tasks.empty()) return;  // finishing, and nothing left to run
        std::function<void()> task = std::move(tasks.front());
        tasks.pop_front();
        // Unlocked while the task runs, so add and finish_by never wait for a slow task.
        hold.unlock();
        try {
            task();
        } catch (const std::exception& e) {
            output.print(std::string("[DEBUG] ") + e.what());
        }
        hold.lock();
    }
}

}  // namespace q3al
