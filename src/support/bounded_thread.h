// A thread whose end is waited for only until a deadline. Its body must hold what it uses (by
// value or by shared pointer), so that an owner that has waited long enough may go and leave it
// running alone: a read of a stuck disk must not hold the launcher's end.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace q3al {

class bounded_thread {
  public:
    explicit bounded_thread(std::function<void()> body);
    // Ends as end_by(now) does: the body is asked to end before, by its owner.
    ~bounded_thread();
    bounded_thread(const bounded_thread&) = delete;
    bounded_thread& operator=(const bounded_thread&) = delete;

    // Waits for the body to return until `deadline`; true when it did (the thread is joined),
    // false when it is left running alone.
    bool end_by(std::chrono::steady_clock::time_point deadline);

  private:
    struct finish_line {
        std::mutex mutex;
        std::condition_variable changed;
        bool done = false;
    };
    std::shared_ptr<finish_line> finish_ = std::make_shared<finish_line>();
    std::thread thread_;
};

}  // namespace q3al
