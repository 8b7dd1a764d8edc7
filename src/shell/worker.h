// A thread of its own that runs tasks one at a time, in the order they were given. The event loop
// hands it what may take long (reading a list from a slow disk), so that the loop itself never
// waits on it. Its end is waited for only until a deadline: a task stuck on a disk that does not
// answer is left behind, holding only what it was given. The thread starts with the first task:
// a worker that is never needed (the server questions of a game followed through its log, on
// Linux) costs nothing, and none holds up the game's start.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "support/bounded_thread.h"
#include "support/diagnostics.h"

namespace q3al {

class serial_worker {
  public:
    // A task's failure is said on `output`, which must outlive a task left behind at the end.
    explicit serial_worker(line_output& output);
    // Ends as finish_by(false, now) does.
    ~serial_worker();
    serial_worker(const serial_worker&) = delete;
    serial_worker& operator=(const serial_worker&) = delete;

    // Queues a task; dropped once the worker is finishing. A task that throws is reported as a
    // "[DEBUG] " line, and the worker goes on.
    void add(std::function<void()> task);
    // Refuses new tasks, runs those still queued (or drops them when `run_queued` is false), and
    // waits for the thread to end until `deadline`; true when it has ended, false when it is left
    // behind in a task that has not returned.
    bool finish_by(bool run_queued, std::chrono::steady_clock::time_point deadline);

  private:
    // What the thread holds: it may outlive the worker.
    struct lane {
        explicit lane(line_output& out) : output(out) {}
        void run();

        line_output& output;
        std::mutex mutex;
        std::condition_variable changed;
        std::deque<std::function<void()>> tasks;
        bool finishing = false;
    };

    std::shared_ptr<lane> lane_;
    std::optional<bounded_thread> thread_;  // from the first task on; started under the lane's mutex
};

}  // namespace q3al
