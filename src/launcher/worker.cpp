/*
 * Tasks pass through one queue to a single thread, which runs them outside the lock until finish()
 * has been called and the queue is empty.
 */
#include "launcher/worker.h"

#include <exception>
#include <string>

#include "state/diagnostics.h"

namespace q3al {

// thread_ is declared last, so the mutex and queue exist before run() uses them.
serial_worker::serial_worker(line_output& output) : output_(output), thread_([this] { run(); }) {}

serial_worker::~serial_worker() { finish(false); }

void serial_worker::add(std::function<void()> task) {
    {
        std::lock_guard hold(mutex_);
        if (finishing_) return;
        tasks_.push_back(std::move(task));
    }
    changed_.notify_one();
}

void serial_worker::finish(bool run_queued) {
    {
        std::lock_guard hold(mutex_);
        finishing_ = true;
        if (!run_queued) tasks_.clear();
    }
    changed_.notify_one();
    // The joinable() check lets the destructor follow an earlier finish().
    if (thread_.joinable()) thread_.join();
}

void serial_worker::run() {
    std::unique_lock hold(mutex_);
    for (;;) {
        changed_.wait(hold, [this] { return finishing_ || !tasks_.empty(); });
        // After finish(true) with three tasks queued, all three run before this returns.
        if (tasks_.empty()) return;  // finishing, and nothing left to run
        std::function<void()> task = std::move(tasks_.front());
        tasks_.pop_front();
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
