#include "shell/shell.h"

#include <exception>
#include <string>
#include <utility>

#include "core/engine_lines.h"
#include "core/map_lists.h"
#include "core/music_snapshot.h"
#include "core/playlist.h"
#include "core/step.h"
#include "engine_log/log_session.h"
#include "music/playlist_file.h"
#include "shell/list_files.h"
#include "support/diagnostics.h"
#include "support/files.h"

namespace q3al {

shell::shell(launcher_state state, music_output& music, line_output& output,
             const std::vector<event>& first, step_function decide)
    : state_(std::move(state)), decide_(decide), music_(music), output_(output) {
    for (const event& e : first) step_and_carry_out(e);
    loop_ = std::thread([this] { run(); });
}

shell::~shell() { shut_down(); }

void shell::connect_game(text_sink send) {
    post(item{std::nullopt, [this, send = std::move(send)]() mutable { send_ = std::move(send); }}, false);
}

void shell::connect_log(log_look_sink look) {
    post(item{std::nullopt,
              [this, look = std::move(look)]() mutable {
                  look_at_log_ = std::move(look);
                  // The game's first news may have been stepped before the device was connected.
                  if (log_look_) look_at_log_(*log_look_);
              }},
         false);
}

void shell::observe_music(music_observer observer) {
    post(item{std::nullopt,
              [this, observer = std::move(observer)]() mutable {
                  music_observer_ = std::move(observer);
                  music_shown_.reset();
                  publish();
              }},
         false);
}

void shell::publish() {
    if (music_observer_) {
        music_snapshot now = snapshot_music(state_);
        if (now != music_shown_) {
            music_shown_ = std::move(now);
            music_observer_(*music_shown_);
        }
    }
}

void shell::game_stopped(bool stopped) {
    if (stopped) {
        timer_.hold(clock_hold::game);
    } else {
        timer_.release(clock_hold::game);
    }
}

void shell::deliver(event e) {
    if (std::holds_alternative<events::job_stopped>(e)) timer_.hold(clock_hold::job);
    if (std::holds_alternative<events::job_continued>(e)) timer_.release(clock_hold::job);
    bool wake = false;
    {
        // Only the console can outpace the loop, and its lines come through deliver_lines();
        // everything else posts a bounded number of events.
        std::lock_guard hold(mutex_);
        if (closing_) return;
        events_.push_back(item{std::move(e), {}});
        wake = std::exchange(loop_waiting_, false);
    }
    if (wake) loop_wake_.notify_one();
}

void shell::deliver_lines(std::vector<std::string>& lines) {
    // Classified here, on the reader's thread: the lines that are no engine line the launcher
    // follows (almost all of a console) never reach the loop.
    std::vector<item> engine_lines;
    for (const std::string& line : lines) {
        if (auto e = followed_engine_line(line)) engine_lines.push_back(item{std::move(*e), {}});
    }
    if (engine_lines.empty()) return;
    bool wake = false;
    {
        std::unique_lock hold(mutex_);
        while (!closing_ && events_.size() + in_batch_ >= MAX_WAITING) {
            room_wanted_ = true;
            room_.wait(hold);
        }
        if (closing_) return;
        for (item& it : engine_lines) events_.push_back(std::move(it));
        wake = std::exchange(loop_waiting_, false);
    }
    if (wake) loop_wake_.notify_one();
}

void shell::post(item it, bool report) {
    bool wake = false;
    {
        std::lock_guard hold(mutex_);
        if (closing_) return;
        if (report) {
            reports_.push_back(std::move(it));
            ++reports_waiting_;
        } else {
            events_.push_back(std::move(it));
        }
        wake = std::exchange(loop_waiting_, false);
    }
    if (wake) loop_wake_.notify_one();
}

void shell::take_waiting(std::vector<item>& batch) {
    std::unique_lock hold(mutex_);
    while (reports_.empty() && events_.empty()) {
        loop_waiting_ = true;
        loop_wake_.wait(hold);
    }
    loop_waiting_ = false;
    if (!reports_.empty()) {
        batch.push_back(std::move(reports_.front()));
        reports_.pop_front();
        --reports_waiting_;
        return;
    }
    batch.swap(events_);
    in_batch_ = batch.size();
}

std::optional<shell::item> shell::take_report() {
    if (reports_waiting_.load() == 0) return std::nullopt;  // a console burst takes no lock here
    std::lock_guard hold(mutex_);
    if (reports_.empty()) return std::nullopt;
    item report = std::move(reports_.front());
    reports_.pop_front();
    --reports_waiting_;
    return report;
}

void shell::run() {
    // Swapped with the queue's lane, so that both keep their room from batch to batch.
    std::vector<item> batch;
    for (;;) {
        take_waiting(batch);
        for (std::size_t next = 0; next < batch.size();) {
            // What an action reported goes ahead of the events still waiting.
            std::optional<item> report = take_report();
            item& current = report ? *report : batch[next++];
            if (current.task) {
                guarded(current.task);
                continue;
            }
            step_and_carry_out(*current.e);
            if (std::holds_alternative<events::shutdown>(*current.e)) {
                std::lock_guard hold(mutex_);
                done_ = true;
                done_changed_.notify_all();
                return;
            }
        }
        batch.clear();
        // What the batch changed is shown once: a console in full flow costs no snapshot a line.
        guarded([this] { publish(); });
        // The batch is done: a console line waiting for room finds it now.
        std::lock_guard hold(mutex_);
        in_batch_ = 0;
        if (std::exchange(room_wanted_, false)) room_.notify_all();
    }
}

// A step that fails is said (decisions do not throw; one that does is a fault the tests are to
// find); a failure in one action is said and leaves the others and the loop going.
void shell::step_and_carry_out(const event& e) {
    std::vector<action> actions;
    guarded([&] { actions = decide_(state_, e, timer_.now()); });
    for (const action& a : actions) guarded([&] { carry_out(a); });
}

void shell::carry_out(const action& a) {
    std::visit(overloaded{
                   // The music output's worker takes the latest decision, and reports each start.
                   [&](const actions::play&) { music_worker_.carry_out(a); },
                   [&](const actions::stop&) { music_worker_.carry_out(a); },
                   [&](const actions::pause&) { music_worker_.carry_out(a); },
                   [&](const actions::resume&) { music_worker_.carry_out(a); },
                   [&](const actions::set_volume&) { music_worker_.carry_out(a); },
                   [&](const actions::send& send) {
                       if (send_) {
                           send_(send);
                       } else {
                           output_.print("[DEBUG] Failed to send command: the game is not running");
                       }
                   },
                   [&](const actions::set_timer& timer) {
                       timer_.schedule(timer.seconds,
                                       [this, purpose = timer.purpose] { deliver(events::timer_due{purpose}); });
                   },
                   [&](const actions::print& print) { output_.print(print.line); },
                   [&](const actions::read_playlist& read) {
                       file_worker_.add([reports = file_reports_, path = read.path] {
                           reports->report(events::playlist_read{read_playlist_file(path)});
                       });
                   },
                   [&](const actions::read_list& read) {
                       file_worker_.add([reports = file_reports_, read] {
                           reports->report(
                               events::list_read{read.list, read_name_list(read.path), read.line, read.moment});
                       });
                   },
                   // An engine followed through its log: its files, its config and its server.
                   [&](const actions::write_file& write) {
                       file_worker_.add(
                           [write] { write_own_file(utf8_path(write.path), write.content); });
                   },
                   [&](const actions::read_config& read) {
                       file_worker_.add([reports = file_reports_, path = read.path] {
                           reports->report(events::engine_line{read_engine_config(path)});
                       });
                   },
                   [&](const actions::ask_server& ask) {
                       server_worker_.add([reports = file_reports_, ask] {
                           reports->report(events::engine_line{ask_game_server(ask)});
                       });
                   },
                   [&](const actions::look_at_log& look) {
                       log_look_ = look.every;
                       if (look_at_log_) look_at_log_(look.every);
                   },
               },
               a);
}

void shell::shut_down() {
    bool wake = false;
    {
        std::lock_guard hold(mutex_);
        if (!closing_ && !done_) {
            // Behind everything posted before it; reports still to come are stepped first.
            events_.push_back(item{events::shutdown{}, {}});
            wake = std::exchange(loop_waiting_, false);
        }
    }
    if (wake) loop_wake_.notify_one();
    {
        std::unique_lock hold(mutex_);
        // Reports keep coming in while the loop works through what was posted before the end.
        done_changed_.wait(hold, [this] { return done_; });
        closing_ = true;
    }
    room_.notify_all();
    if (loop_.joinable()) loop_.join();
    timer_.stop();
    // The file reads and the music output's worker are waited for this long in all: the
    // shutdown's stop reaches the music output before the shell lets go of it, unless the output
    // does not answer in time, and a read stuck on a disk is left behind.
    const auto devices_deadline = std::chrono::steady_clock::now() + MUSIC_STOP_WAIT;
    file_reports_->close();
    file_worker_.finish_by(false, devices_deadline);
    server_worker_.finish_by(false, devices_deadline);
    music_worker_.finish_by(devices_deadline);
}

void shell::report_gate::report(event e) {
    std::lock_guard hold(mutex);
    if (to != nullptr) to->report(std::move(e));
}

void shell::report_gate::close() {
    std::lock_guard hold(mutex);
    to = nullptr;
}

}  // namespace q3al
