#include "music/music_worker.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <iterator>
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

    // The thread that loads files, and the files it is asked for; guarded by `mutex`. One thread
    // serves load after load, so that passing over many missing files starts no thread each; it
    // goes through the files of a play in turn by itself, and hands back only the first that
    // loads, or the failures once it is through: a missing file costs it one failed open, not two
    // thread switches. A load given up leaves its thread to it, and the next load gets a new one.
    struct load_lane {
        std::vector<std::string> paths;               // asked for, in turn; none once taken
        std::chrono::steady_clock::time_point began;  // when the lane took them
        std::vector<play_failure> failed;             // those that did not load, in turn
        std::size_t loading = 0;                      // the one under way: its place in `paths`
        std::chrono::steady_clock::time_point loading_since;
        std::optional<loaded_track> track;  // the one that loaded, the last of `tried`
        std::size_t tried = 0;              // how many of them were taken, when `through`
        bool through = false;               // the lane is done with what it was asked
        bool cut = false;                   // a newer decision came: no more of them are loaded
        bool given_up = false;
    };
    // What the lane made of a play's files.
    struct lane_result {
        std::vector<play_failure> failed;
        std::optional<loaded_track> track;  // the file after the failures loaded
        bool given_up = false;              // the file after the failures did not load in time
        std::size_t tried = 0;              // the failures, and that file if any
    };

    std::mutex mutex;
    std::condition_variable changed;
    std::deque<action> queue;
    bool finishing = false;  // no new actions; the plays still queued are dropped
    bool left = false;       // the owner waits no more: nothing outside is touched again
    bool device_opened = false;  // opened outside the worker, not looked at since
    int loads_given_up = 0;  // loads given up whose threads still run
    std::shared_ptr<load_lane> lane;  // the one serving loads, once there has been one

    void run();
    void carry_out(const action& a);
    void play(const actions::play& play);
    bool overtaken_locked() const;
    bool overtaken();
    // Loads the first of `paths` that loads, in turn, each within the load limit, for BATCH_TIME
    // at most (the first always); a newer decision stops it after the load under way.
    lane_result load_first(std::vector<std::string> paths, std::string& failure);
    void serve(const std::shared_ptr<load_lane>& mine);
    void tell(event e);
    void tell_failed(std::vector<play_failure> failed, std::uint64_t attempt);
};

void music_worker::core::run() {
    const auto has_work = [this] { return finishing || !queue.empty() || device_opened; };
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
        // Opened by the start's check: there is a device to release once it has been quiet.
        device_opened = false;
        if (queue.empty() && !finishing) continue;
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
bool music_worker::core::overtaken_locked() const {
    return finishing || std::any_of(queue.begin(), queue.end(), decides_what_sounds);
}

bool music_worker::core::overtaken() {
    std::lock_guard hold(mutex);
    return overtaken_locked();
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
    std::vector<std::string> paths{play.path};
    paths.insert(paths.end(), play.then.begin(), play.then.end());
    std::vector<play_failure> passed_over;
    std::size_t from = 0;
    for (;;) {
        lane_result loaded =
            load_first(std::vector<std::string>(paths.begin() + from, paths.end()), failure);
        std::move(loaded.failed.begin(), loaded.failed.end(), std::back_inserter(passed_over));
        if (overtaken()) {
            // What failed before is still worth knowing; what loaded meanwhile is silent.
            tell_failed(std::move(passed_over), play.attempt);
            return;
        }
        from += loaded.tried;
        if (loaded.track) {
            const std::string& path = paths[from - 1];
            const play_outcome outcome = music.start(std::move(*loaded.track), play.volume);
            if (outcome.generation) {
                tell(events::track_started{path, *outcome.generation, play.decision, music.length(),
                                           music.tags(), std::move(passed_over)});
                return;
            }
            passed_over.push_back({path, outcome.failure});
        } else if (loaded.given_up) {
            passed_over.push_back({paths[from - 1], failure});
        }
        const bool batch_over = loaded.given_up || from == paths.size() ||
                                std::chrono::steady_clock::now() - began >= BATCH_TIME;
        if (batch_over) {
            tell_failed(std::move(passed_over), play.attempt);
            return;
        }
    }
}

// The failures of a play, in turn, as one report about the last of them.
void music_worker::core::tell_failed(std::vector<play_failure> failed, std::uint64_t attempt) {
    if (failed.empty()) return;
    play_failure last = std::move(failed.back());
    failed.pop_back();
    tell(events::track_failed{std::move(last.path), std::move(last.reason), attempt,
                              std::move(failed)});
}

// The loads run on a thread of their own, so that a file on a disk that does not answer holds the
// worker no longer than `load_limit`. A load given up lets go of its track when it returns.
music_worker::core::lane_result music_worker::core::load_first(std::vector<std::string> paths,
                                                               std::string& failure) {
    lane_result result;
    std::unique_lock hold(mutex);
    if (loads_given_up >= MAX_LOADS_GIVEN_UP) {
        failure = LOADS_STUCK;
        result.given_up = true;
        result.tried = 1;
        return result;
    }
    if (!lane) {
        lane = std::make_shared<load_lane>();
        // The thread holds what it uses: the worker may be gone when a load returns.
        std::thread([self = shared_from_this(), mine = lane] { self->serve(mine); }).detach();
    }
    const std::shared_ptr<load_lane> asked = lane;
    asked->paths = std::move(paths);
    asked->through = false;
    asked->cut = false;
    asked->began = asked->loading_since = std::chrono::steady_clock::now();
    asked->loading = 0;
    changed.notify_all();
    for (;;) {
        if (asked->through) {
            result.failed = std::move(asked->failed);
            result.track = std::move(asked->track);
            result.tried = asked->tried;
            asked->failed.clear();
            asked->track.reset();
            return result;
        }
        // The load under way is still waited for; none after it is started.
        if (overtaken_locked()) asked->cut = true;
        const auto deadline = asked->loading_since + load_limit;
        if (finishing || std::chrono::steady_clock::now() >= deadline) break;
        changed.wait_until(hold, deadline);
    }
    asked->given_up = true;
    ++loads_given_up;
    lane.reset();
    result.failed = std::move(asked->failed);
    result.given_up = true;
    result.tried = asked->loading + 1;
    failure = LOAD_TOO_SLOW;
    return result;
}

// Loads what `mine` is asked for until a load of it is given up or the worker ends.
void music_worker::core::serve(const std::shared_ptr<load_lane>& mine) {
    std::unique_lock hold(mutex);
    for (;;) {
        changed.wait(hold,
                     [&] { return !mine->paths.empty() || mine->given_up || finishing || left; });
        if (mine->paths.empty()) {
            if (mine->given_up) --loads_given_up;
            return;
        }
        const std::vector<std::string> paths = std::move(mine->paths);
        mine->paths.clear();
        std::size_t next = 0;
        std::optional<loaded_track> track;
        for (; next < paths.size(); ++next) {
            const auto now = std::chrono::steady_clock::now();
            // After the first file, only while the batch has time left and nothing newer came.
            if (next > 0 && (mine->cut || now - mine->began >= BATCH_TIME)) break;
            mine->loading = next;
            mine->loading_since = now;
            hold.unlock();
            loaded_track loaded = load(paths[next]);
            hold.lock();
            if (mine->given_up) {
                --loads_given_up;
                if (left || finishing) loaded.leave();
                hold.unlock();
                return;  // the track is let go of outside the lock
            }
            if (loaded.ready()) {
                track = std::move(loaded);
                ++next;
                break;
            }
            mine->failed.push_back({paths[next], loaded.failure()});
        }
        mine->track = std::move(track);
        mine->tried = next;
        mine->through = true;
        changed.notify_all();
    }
}

music_worker::music_worker(music_output& music, report_sink report, line_output& output,
                           std::chrono::milliseconds load_limit, loader load)
    : core_(std::make_shared<core>(music, std::move(report), output, load_limit, std::move(load))),
      thread_([c = core_] { c->run(); }) {
    music.when_opened([weak = std::weak_ptr<core>(core_)] {
        const std::shared_ptr<core> worker = weak.lock();
        if (!worker) return;
        {
            std::lock_guard hold(worker->mutex);
            worker->device_opened = true;
        }
        worker->changed.notify_all();
    });
}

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
