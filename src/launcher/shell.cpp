#include "launcher/shell.h"

#include <exception>
#include <string>

#include "player/playlist.h"
#include "state/diagnostics.h"
#include "tracking/map_lists.h"
#include "tracking/step.h"

namespace q3al {

shell::shell(launcher_state state, music_output& music, const std::vector<event>& first)
    : state_(std::move(state)), music_(music) {
    for (const event& e : first) step_and_carry_out(e);
    loop_ = std::thread([this] { run(); });
}

shell::~shell() { shut_down(); }

void shell::connect_game(text_sink send) {
    post(item{std::nullopt, [this, send = std::move(send)]() mutable { send_ = std::move(send); }}, false);
}

void shell::deliver(event e) {
    const bool console = std::holds_alternative<events::console_line>(e);
    std::unique_lock hold(mutex_);
    // Only the console can outpace the loop; everything else posts a bounded number of events.
    if (console) changed_.wait(hold, [this] { return closing_ || events_.size() < MAX_WAITING; });
    if (closing_) return;
    events_.push_back(item{std::move(e), {}});
    hold.unlock();
    changed_.notify_all();
}

void shell::post(item it, bool report) {
    {
        std::lock_guard hold(mutex_);
        if (closing_) return;
        (report ? reports_ : events_).push_back(std::move(it));
    }
    changed_.notify_all();
}

void shell::run() {
    for (;;) {
        item next;
        {
            std::unique_lock hold(mutex_);
            changed_.wait(hold, [this] { return !reports_.empty() || !events_.empty(); });
            std::deque<item>& lane = reports_.empty() ? events_ : reports_;
            next = std::move(lane.front());
            lane.pop_front();
        }
        changed_.notify_all();  // room for a console line that waits
        if (next.task) {
            next.task();
            continue;
        }
        const bool last = std::holds_alternative<events::shutdown>(*next.e);
        step_and_carry_out(*next.e);
        if (last) {
            std::lock_guard hold(mutex_);
            done_ = true;
            changed_.notify_all();
            return;
        }
    }
}

// A failure in one action is said and leaves the others and the loop going.
void shell::step_and_carry_out(const event& e) {
    std::vector<action> actions;
    try {
        actions = step(state_, e, std::chrono::steady_clock::now());
    } catch (const std::exception& failure) {
        print_line(std::string("[DEBUG] ") + failure.what());
    }
    for (const action& a : actions) {
        try {
            carry_out(a);
        } catch (const std::exception& failure) {
            print_line(std::string("[DEBUG] ") + failure.what());
        }
    }
}

void shell::carry_out(const action& a) {
    std::visit(overloaded{
                   [&](const actions::play& play) {
                       music_worker_.add([this, play] {
                           if (const auto generation = music_.play(play.path, play.volume)) {
                               report(events::track_started{play.path, *generation, play.decision});
                           }
                       });
                   },
                   [&](const actions::stop&) { music_worker_.add([this] { music_.stop(); }); },
                   [&](const actions::pause&) { music_worker_.add([this] { music_.pause(); }); },
                   [&](const actions::resume&) { music_worker_.add([this] { music_.resume(); }); },
                   [&](const actions::set_volume& volume) {
                       music_worker_.add([this, v = volume.volume] { music_.set_volume(v); });
                   },
                   [&](const actions::send& send) {
                       if (send_) {
                           send_(send.text);
                       } else {
                           print_line("[DEBUG] Failed to send command: the game is not running");
                       }
                   },
                   [&](const actions::set_timer& timer) {
                       timer_.schedule(timer.seconds,
                                       [this, purpose = timer.purpose] { deliver(events::timer_due{purpose}); });
                   },
                   [&](const actions::print& print) { print_line(print.line); },
                   [&](const actions::read_playlist& read) {
                       file_worker_.add([this, path = read.path] {
                           report(events::playlist_read{read_playlist_file(path)});
                       });
                   },
                   [&](const actions::read_list& read) {
                       file_worker_.add([this, read] {
                           report(events::list_read{read.list, read_name_list(read.path), read.line, read.moment});
                       });
                   },
               },
               a);
}

void shell::shut_down() {
    {
        std::lock_guard hold(mutex_);
        if (!closing_) {
            // Behind everything posted before it; reports still to come are stepped first.
            events_.push_back(item{events::shutdown{}, {}});
        }
    }
    changed_.notify_all();
    {
        std::unique_lock hold(mutex_);
        // Reports keep coming in while the loop works through what was posted before the end.
        changed_.wait(hold, [this] { return done_ || !loop_.joinable(); });
        closing_ = true;
    }
    changed_.notify_all();
    if (loop_.joinable()) loop_.join();
    timer_.stop();
    file_worker_.finish(false);
    // The shutdown's stop reaches the music output before the shell lets go of it.
    music_worker_.finish(true);
}

}  // namespace q3al
