// Delayed tasks: each runs once after its delay, all of them on one timer thread in the order of
// their due times (tasks due at the same moment in the order they were scheduled).
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <queue>
#include <thread>
#include <vector>

namespace q3al {

// The timer: one thread, started with the first task, that sleeps until the next task is due and
// runs it. A console that asks for many replies therefore costs queued tasks, never threads.
class task_timer {
public:
    task_timer() = default;
    task_timer(const task_timer&) = delete;
    task_timer& operator=(const task_timer&) = delete;
    // Runs what is still pending, then ends the thread.
    ~task_timer();

    void schedule(double seconds, std::function<void()> task);
    // Waits until every task scheduled so far has run (the process does so before it ends).
    void wait_until_idle();
    // Tasks scheduled and not yet finished.
    int pending();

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

    std::mutex mutex_;
    std::condition_variable changed_;
    std::priority_queue<entry, std::vector<entry>, std::greater<>> due_;
    std::uint64_t scheduled_ = 0;
    int unfinished_ = 0;  // waiting or running
    bool ending_ = false;
    std::thread thread_;
};

// Runs `task` once after `seconds`. Tasks are never cancelled and several may be pending; a task
// reads the state when it runs, so it takes the state lock itself (never while it waits). Tasks
// still pending at shutdown run after it.
void run_after(double seconds, std::function<void()> task);

}  // namespace q3al
