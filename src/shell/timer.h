// The shell's timer: one thread, started with the first timer, that sleeps until the next timer is
// due and runs it; timers due at the same moment run in the order they were set. A console that
// asks for many replies therefore costs queued timers, never threads.
//
// Its timers run on the game's time: a clock that stands still while it is held (while the game,
// or the launcher's job with it, is stopped), so that no wait of the launcher counts time in which
// the game could not have done anything.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <queue>
#include <thread>
#include <vector>

#include "support/diagnostics.h"

namespace q3al {

// Why the clock is held; it runs again once every cause has let go.
enum class clock_hold : unsigned { job = 1, game = 2 };

class task_timer {
public:
    using clock = std::chrono::steady_clock;

    // A task that throws is reported on `output` as a "[DEBUG] " line, and the timer goes on.
    explicit task_timer(line_output& output = process_output()) : output_(output) {}
    task_timer(const task_timer&) = delete;
    task_timer& operator=(const task_timer&) = delete;
    // Drops what is still pending and ends the thread.
    ~task_timer();

    void schedule(double seconds, std::function<void()> task);
    // Drops the timers still pending, waits for one that is running, and refuses new ones.
    void stop();

    // The time the timers run on: the steady clock less the time it was held.
    clock::time_point now();
    // Holds the clock for `cause`, and lets it go again; holding twice for one cause is holding
    // once.
    void hold(clock_hold cause);
    void release(clock_hold cause);

private:
    struct entry {
        clock::time_point due;
        std::uint64_t order;
        std::function<void()> task;
        bool operator>(const entry& other) const {
            return due != other.due ? due > other.due : order > other.order;
        }
    };

    void run();
    clock::time_point now_locked(clock::time_point steady) const;

    line_output& output_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::priority_queue<entry, std::vector<entry>, std::greater<>> due_;
    std::uint64_t scheduled_ = 0;
    bool stopped_ = false;
    unsigned held_ = 0;  // the causes holding the clock
    clock::time_point held_since_{};
    clock::duration held_for_{};  // all the time the clock stood still before
    std::thread thread_;
};

}  // namespace q3al
