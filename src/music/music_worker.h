// The music output's own worker: it carries out the music actions of the steps off the loop, one
// at a time, and reports what became of each start. The latest decision wins: a play or a stop
// that a newer one has replaced before the worker took it is dropped, and so is a track whose
// load a newer decision overtook. A play names the files to go on to should its own not play: they
// are tried in turn, and one report tells what became of them all. A load is waited for only so
// long: one that has not returned by then is given up and reported as failed, and the worker goes
// on without it. Between actions
// it releases the audio device once the music has been quiet for a while (the output knows when it
// went quiet), and a play opens it again.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "core/steps.h"
#include "music/music_output.h"
#include "support/bounded_thread.h"
#include "support/diagnostics.h"

namespace q3al {

// How long a load is waited for.
inline constexpr std::chrono::milliseconds LOAD_LIMIT{2000};
// How many loads given up may still be running before the worker refuses to start another.
inline constexpr int MAX_LOADS_GIVEN_UP = 4;
// How long one play goes on to the next of its files after the first ones failed: a playlist of
// missing files is passed over in batches, and a newer decision waits for one load at most.
inline constexpr std::chrono::milliseconds BATCH_TIME{100};
// What a load given up is reported with.
inline constexpr const char* LOAD_TOO_SLOW = "it did not load within 2 s";

class music_worker {
  public:
    using report_sink = std::function<void(event)>;
    using loader = std::function<loaded_track(const std::string& path)>;

    // What a play comes to goes to `report` as events::track_started or events::track_failed.
    music_worker(music_output& music, report_sink report, line_output& output,
                 std::chrono::milliseconds load_limit = LOAD_LIMIT,
                 loader load = &music_output::load);
    // Ends as finish_by(now + 1 s) does, if that has not happened yet.
    ~music_worker();
    music_worker(const music_worker&) = delete;
    music_worker& operator=(const music_worker&) = delete;

    // Queues a music action (play, stop, pause, resume, set_volume); others are not the worker's.
    void carry_out(const action& a);
    // Refuses new actions, drops the plays not yet taken, carries out what is left (the last
    // stop), and waits for the worker until `deadline`. True when it has ended; otherwise it is
    // left to end alone, and touches the music output no more once its current call returns.
    bool finish_by(std::chrono::steady_clock::time_point deadline);

  private:
    struct core;
    std::shared_ptr<core> core_;
    bounded_thread thread_;
};

}  // namespace q3al
