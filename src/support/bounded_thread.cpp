/*
 * A completion flag shared by thread and owner lets a timed wait decide between join and detach.
 */
#include "support/bounded_thread.h"

namespace q3al {

bounded_thread::bounded_thread(std::function<void()> body)
    : thread_([finish = finish_, body = std::move(body)] {
          // The captured reference keeps the flag alive after the owner has detached and gone.
          body();
          std::lock_guard hold(finish->mutex);
          finish->done = true;
          finish->changed.notify_all();
      }) {}

bounded_thread::~bounded_thread() { end_by(std::chrono::steady_clock::now()); }

bool bounded_thread::end_by(std::chrono::steady_clock::time_point deadline) {
    // An earlier call already joined or detached, so the destructor finds nothing left to do.
    if (!thread_.joinable()) return true;
    bool done = false;
    {
        std::unique_lock hold(finish_->mutex);
        done = finish_->changed.wait_until(hold, deadline, [this] { return finish_->done; });
    }
    if (done) {
        thread_.join();
    } else {
        thread_.detach();
    }
    return done;
}

}  // namespace q3al
