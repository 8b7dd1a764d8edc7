// Delayed tasks: each runs once, on a thread of its own, after its delay.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>

namespace q3al {

// Counts the delayed tasks still to finish, so that the process can wait for them at exit.
class task_tracker {
public:
    void started();
    void finished();
    void wait_until_idle();
    int pending();

private:
    std::mutex mutex_;
    std::condition_variable idle_;
    int pending_ = 0;
};

// Runs `task` once after `seconds`. Tasks are never cancelled and several may be pending; a task
// reads the state when it runs, so it takes the state lock itself (never while it waits). Throws
// std::system_error when no thread can be started.
void run_after(double seconds, std::function<void()> task);

}  // namespace q3al
