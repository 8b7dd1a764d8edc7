// The shell's timer: one thread, started with the first timer, that sleeps until the next timer is
// due and runs it; timers due at the same moment run in the order they were set. A console that
// asks for many replies therefore costs queued timers, never threads.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <queue>
#include <thread>
#include <vector>

#include "state/diagnostics.h"

namespace q3al {

class task_timer {
public:
    // A task that throws is reported on `output` as a "[DEBUG] " line, and the timer goes on.
    explicit task_timer(line_output& output = process_output()) : output_(output) {}
    task_timer(const task_timer&) = delete;
    task_timer& operator=(const task_timer&) = delete;
    // Drops what is still pending and ends the thread.
    ~task_timer();

    void schedule(double seconds, std::function<void()> task);
    // Drops the timers still pending, waits for one that is running, and refuses new ones.
    void stop();

private:
    struct entry {
        std::chrono::steady_clock::time_point due;
        std::uint64_t order;
        std::function<void()> task;
        bool operator>(const entry& other) const {
            return due != other.due ? due > other.due : order > other.order;
        }
    };

    void run();

    line_output& output_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::priority_queue<entry, std::vector<entry>, std::greater<>> due_;
    std::uint64_t scheduled_ = 0;
    bool stopped_ = false;
    std::thread thread_;
};

}  // namespace q3al
