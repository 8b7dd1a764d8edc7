#include "music/music_worker.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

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

    // The thread that loads files, and the one load it is asked for; guarded by `mutex`. One
    // thread serves load after load, so that passing over many missing files starts no thread
    // each; a load given up leaves its thread to it, and the next load gets a new one.
    struct load_lane {
        std::optional<std::string> path;  // asked for, not yet taken
        std::optional<loaded_track> track;
        bool given_up = false;
    };

    std::mutex mutex;
    std::condition_variable changed;
    std::deque<action> queue;
    bool finishing = false;  // no new actions; the plays still queued are dropped
    bool left = false;       // the owner waits no more: nothing outside is touched again
    int loads_given_up = 0;  // loads given up whose threads still run
    std::shared_ptr<load_lane> lane;  // the one serving loads, once there has been one

    void run();
    void carry_out(const action& a);
    void play(const actions::play& play);
    bool overtaken();
    // The track, or nothing with the reason in `failure`; `refused` when the load was given up or
    // not started, which says nothing of the file.
    std::optional<loaded_track> load_in_time(const std::string& path, std::string& failure,
                                             bool& refused);
    void serve(const std::shared_ptr<load_lane>& mine);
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

// A newer play or stop has come: what the worker is doing is outdated, and silent. So is every
// play at the end.
bool music_worker::core::overtaken() {
    std::lock_guard hold(mutex);
    return finishing || std::any_of(queue.begin(), queue.end(), decides_what_sounds);
}

// Tries the play's files in turn until one sounds. Each file that cannot be played is noted and
// the next one tried, for BATCH_TIME at most: a load that is slow, or refused, ends the batch, as
// does a newer decision. The failures met go with the report of the last file tried.
void music_worker::core::play(const actions::play& play) {
    std::string failure;
    // The device released while the music was off opens again for the play. A device that does
    // not open is no fault of the track: no other entry is tried, and the music stays off until
    // the next decision to play.
    if (!music.open_device(failure)) {
        output.print("[DEBUG] Cannot open the audio output: " + failure);
        return;
    }
    const auto began = std::chrono::steady_clock::now();
    std::vector<play_failure> passed_over;
    for (std::size_t next = 0;; ++next) {
        const std::string& path = next == 0 ? play.path : play.then[next - 1];
        bool refused = false;
        std::optional<loaded_track> track = load_in_time(path, failure, refused);
        if (overtaken()) {
            // What failed before this file is still worth knowing.
            if (!passed_over.empty()) {
                play_failure last = std::move(passed_over.back());
                passed_over.pop_back();
                tell(events::track_failed{std::move(last.path), std::move(last.reason),
                                          play.attempt, std::move(passed_over)});
            }
            return;
        }
        if (track) {
            const play_outcome outcome = music.start(std::move(*track), play.volume);
            if (outcome.generation) {
                tell(events::track_started{path, *outcome.generation, play.decision, music.length(),
                                           music.tags(), std::move(passed_over)});
                return;
            }
            failure = outcome.failure;
        }
        const bool batch_over = refused || next == play.then.size() ||
                                std::chrono::steady_clock::now() - began >= BATCH_TIME;
        if (batch_over) {
            tell(events::track_failed{path, failure, play.attempt, std::move(passed_over)});
            return;
        }
        passed_over.push_back({path, failure});
    }
}

// The load runs on a thread of its own, so that a file on a disk that does not answer holds the
// worker no longer than `load_limit`. A load given up lets go of its track when it returns.
std::optional<loaded_track> music_worker::core::load_in_time(const std::string& path,
                                                             std::string& failure, bool& refused) {
    std::unique_lock hold(mutex);
    if (loads_given_up >= MAX_LOADS_GIVEN_UP) {
        failure = LOADS_STUCK;
        refused = true;
        return std::nullopt;
    }
    if (!lane) {
        lane = std::make_shared<load_lane>();
        // The thread holds what it uses: the worker may be gone when a load returns.
        std::thread([self = shared_from_this(), mine = lane] { self->serve(mine); }).detach();
    }
    const std::shared_ptr<load_lane> asked = lane;
    asked->path = path;
    changed.notify_all();
    if (changed.wait_for(hold, load_limit, [&] { return asked->track.has_value() || finishing; }) &&
        asked->track) {
        std::optional<loaded_track> track = std::move(asked->track);
        asked->track.reset();
        return track;
    }
    asked->given_up = true;
    ++loads_given_up;
    lane.reset();
    failure = LOAD_TOO_SLOW;
    refused = true;
    return std::nullopt;
}

// Loads what `mine` is asked for until a load of it is given up or the worker ends.
void music_worker::core::serve(const std::shared_ptr<load_lane>& mine) {
    std::unique_lock hold(mutex);
    for (;;) {
        changed.wait(hold, [&] { return mine->path || mine->given_up || finishing || left; });
        if (!mine->path) {
            if (mine->given_up) --loads_given_up;
            return;
        }
        const std::string path = std::move(*mine->path);
        mine->path.reset();
        hold.unlock();
        loaded_track track = load(path);
        hold.lock();
        if (!mine->given_up) {
            mine->track = std::move(track);
            changed.notify_all();
            continue;
        }
        --loads_given_up;
        if (left || finishing) track.leave();
        hold.unlock();
        return;  // the track is let go of outside the lock
    }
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
