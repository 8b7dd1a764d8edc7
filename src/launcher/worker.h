// A thread of its own that runs tasks one at a time, in the order they were given. The event loop
// hands it what may take long (loading a music file, reading a list from a slow disk), so that the
// loop itself never waits on it.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "state/diagnostics.h"

namespace q3al {

class serial_worker {
  public:
    // A task's failure is said on `output`.
    explicit serial_worker(line_output& output);
    // Ends as finish(false) does.
    ~serial_worker();
    serial_worker(const serial_worker&) = delete;
    serial_worker& operator=(const serial_worker&) = delete;

    // Queues a task; dropped once the worker is finishing. A task that throws is reported as a
    // "[DEBUG] " line, and the worker goes on.
    void add(std::function<void()> task);
    // Refuses new tasks, runs those still queued (or drops them when `run_queued` is false), and
    // waits for the thread to end.
    void finish(bool run_queued);

  private:
    void run();

    line_output& output_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::function<void()>> tasks_;
    bool finishing_ = false;
    std::thread thread_;
};

}  // namespace q3al
