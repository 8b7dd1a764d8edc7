#include "state/launcher_state.h"

#include <chrono>

namespace q3al {

launcher_state& the_state() {
    // Never destroyed: threads that outlive main (a reader still blocked on a game that would not
    // end) must never see it torn down.
    static launcher_state* state = new launcher_state;
    return *state;
}

void launcher_state::request_stop() {
    {
        std::lock_guard hold(stop_mutex);
        stop_flag = true;
    }
    stop_wakeup.notify_all();
}

bool launcher_state::sleep_unless_stopped(double seconds) {
    std::unique_lock hold(stop_mutex);
    stop_wakeup.wait_for(hold, std::chrono::duration<double>(seconds), [this] { return stop_flag.load(); });
    return stop_flag;
}

void launcher_state::music_started() {
    {
        std::lock_guard hold(stop_mutex);
        ++music_starts_;
    }
    stop_wakeup.notify_all();
}

unsigned launcher_state::music_starts() {
    std::lock_guard hold(stop_mutex);
    return music_starts_;
}

void launcher_state::sleep_until_music_or_stop(unsigned seen) {
    std::unique_lock hold(stop_mutex);
    stop_wakeup.wait(hold, [&] { return stop_flag.load() || music_starts_ != seen; });
}

void launcher_state::reset() {
    state_lock hold(mutex);
    static_cast<state_fields&>(*this) = state_fields{};
    stop_flag = false;
    ending.reset();
}

}  // namespace q3al
