#include "music/music_worker.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>

namespace q3al {

namespace {

constexpr std::chrono::seconds FINISH_WAIT{1};
constexpr const char* LOADS_STUCK = "earlier files are still loading";

bool is_play(const action& a) { return std::holds_alternative<actions::play>(a); }

// A play or a stop decides what sounds: what was queued before it to the same end is outdated.
bool decides_what_sounds(const action& a) {
    return is_play(a) || std::holds_alternative<actions::stop>(a);
}

bool is_music_action(const action& a) {
    return decides_what_sounds(a) || std::holds_alternative<actions::pause>(a) ||
           std::holds_alternative<actions::resume>(a) ||
           std::holds_alternative<actions::set_volume>(a);
}

}  // namespace

struct music_worker::core : std::enable_shared_from_this<core> {
    core(music_output& music, report_sink report, line_output& output,
         std::chrono::milliseconds load_limit, loader load)
        : music(music),
          report(std::move(report)),
          output(output),
          load_limit(load_limit),
          load(std::move(load)) {}

    music_output& music;
    const report_sink report;
    line_output& output;
    const std::chrono::milliseconds load_limit;
    const loader load;

    // One load, shared with the thread it runs on; guarded by `mutex`.
    struct load_slot {
        std::optional<loaded_track> track;
        bool given_up = false;
    };

    std::mutex mutex;
    std::condition_variable changed;
    std::deque<action> queue;
    bool finishing = false;  // no new actions; the plays still queued are dropped
    bool left = false;       // the owner waits no more: nothing outside is touched again
    int loads_given_up = 0;  // loads given up whose threads still run

    void run();
    void carry_out(const action& a);
    void play(const actions::play& play);
    std::optional<loaded_track> load_in_time(const std::string& path, std::string& failure);
    void tell(event e);
};

void music_worker::core::run() {
    const auto has_work = [this] { return finishing || !queue.empty(); };
    std::unique_lock hold(mutex);
    for (;;) {
        if (!has_work()) {
            // Between actions the device is released once the music has been quiet a while; the
            // worker wakes for that alone, never while the device is closed.
            hold.unlock();
            const auto look_again = music.release_when_quiet(std::chrono::steady_clock::now());
            hold.lock();
            if (look_again) {
                if (!changed.wait_until(hold, *look_again, has_work)) continue;
            } else {
                changed.wait(hold, has_work);
            }
        }
        if (left || queue.empty()) return;
        action next = std::move(queue.front());
        queue.pop_front();
        hold.unlock();
        try {
            carry_out(next);
        } catch (const std::exception& failure) {
            output.print(std::string("[DEBUG] ") + failure.what());
        }
        hold.lock();
    }
}

void music_worker::core::carry_out(const action& a) {
    std::visit(overloaded{
                   [&](const actions::play& p) { play(p); },
                   [&](const actions::stop&) { music.stop(); },
                   [&](const actions::pause&) { music.pause(); },
                   [&](const actions::resume&) { music.resume(); },
                   [&](const actions::set_volume& v) { music.set_volume(v.volume); },
                   [](const auto&) {},
               },
               a);
}

void music_worker::core::tell(event e) {
    {
        std::lock_guard hold(mutex);
        if (left) return;
    }
    report(std::move(e));
}

void music_worker::core::play(const actions::play& play) {
    std::string failure;
    // The device released while the music was off opens again for the play. A device that does
    // not open is no fault of the track: no other entry is tried, and the music stays off until
    // the next decision to play.
    if (!music.open_device(failure)) {
        output.print("[DEBUG] Cannot open the audio output: " + failure);
        return;
    }
    std::optional<loaded_track> track = load_in_time(play.path, failure);
    {
        std::lock_guard hold(mutex);
        // A newer play or stop came while the file loaded: this one is outdated, and silent. So
        // is every play at the end.
        const bool overtaken = std::any_of(queue.begin(), queue.end(), decides_what_sounds);
        if (overtaken || finishing) return;
    }
    if (!track) {
        tell(events::track_failed{play.path, failure, play.attempt});
        return;
    }
    const play_outcome outcome = music.start(std::move(*track), play.volume);
    if (outcome.generation) {
        tell(events::track_started{play.path, *outcome.generation, play.decision, music.length(),
                                   music.tags()});
    } else {
        tell(events::track_failed{play.path, outcome.failure, play.attempt});
    }
}

// The load runs on a thread of its own, so that a file on a disk that does not answer holds the
// worker no longer than `load_limit`. A load given up lets go of its track when it returns.
std::optional<loaded_track> music_worker::core::load_in_time(const std::string& path,
                                                             std::string& failure) {
    auto slot = std::make_shared<load_slot>();
    {
        std::lock_guard hold(mutex);
        if (loads_given_up >= MAX_LOADS_GIVEN_UP) {
            failure = LOADS_STUCK;
            return std::nullopt;
        }
    }
    // The thread holds what it uses: the worker may be gone when the load returns.
    std::thread([self = shared_from_this(), path, slot] {
        loaded_track track = self->load(path);
        std::unique_lock hold(self->mutex);
        if (!slot->given_up) {
            slot->track = std::move(track);
            self->changed.notify_all();
            return;
        }
        --self->loads_given_up;
        if (self->left || self->finishing) track.leave();
        hold.unlock();
    }).detach();
    std::unique_lock hold(mutex);
    if (changed.wait_for(hold, load_limit, [&] { return slot->track.has_value() || finishing; }) &&
        slot->track) {
        return std::move(slot->track);
    }
    slot->given_up = true;
    ++loads_given_up;
    failure = LOAD_TOO_SLOW;
    return std::nullopt;
}

music_worker::music_worker(music_output& music, report_sink report, line_output& output,
                           std::chrono::milliseconds load_limit, loader load)
    : core_(std::make_shared<core>(music, std::move(report), output, load_limit, std::move(load))),
      thread_([c = core_] { c->run(); }) {}

music_worker::~music_worker() { finish_by(std::chrono::steady_clock::now() + FINISH_WAIT); }

void music_worker::carry_out(const action& a) {
    if (!is_music_action(a)) return;
    {
        std::lock_guard hold(core_->mutex);
        if (core_->finishing) return;
        // The latest decision wins: a play or stop not yet taken gives way to a newer one, and so
        // do a pause or a resume of the track it replaces. A play keeps a stop before it, should
        // the play fail.
        if (decides_what_sounds(a))
            std::erase_if(core_->queue, [&](const action& queued) {
                if (std::holds_alternative<actions::set_volume>(queued)) return false;
                return !(is_play(a) && std::holds_alternative<actions::stop>(queued));
            });
        core_->queue.push_back(a);
    }
    core_->changed.notify_all();
}

bool music_worker::finish_by(std::chrono::steady_clock::time_point deadline) {
    {
        std::lock_guard hold(core_->mutex);
        core_->finishing = true;
        std::erase_if(core_->queue, is_play);  // the end starts nothing
    }
    core_->changed.notify_all();
    const bool ended = thread_.end_by(deadline);
    if (!ended) {
        std::lock_guard hold(core_->mutex);
        core_->left = true;
    }
    return ended;
}

}  // namespace q3al
