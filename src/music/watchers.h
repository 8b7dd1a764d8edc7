// The two watchers, each on a thread of its own that lives as long as the object: the playlist
// file and the music folder it is in (told by the system's change notices, so that a launcher
// that waits for hours wakes only when something changed), and the end of the track (told by the
// decoder). What they notice goes to `deliver` as an event. Their end is waited for only until a
// deadline: a look at a stuck disk is left behind rather than held on to.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "core/steps.h"
#include "music/music_output.h"
#include "support/bounded_thread.h"
#include "support/diagnostics.h"

namespace q3al {

using event_sink = std::function<void(event)>;

// How long a watcher's destructor waits for its thread, when it was not stopped before.
inline constexpr std::chrono::milliseconds WATCHER_STOP_WAIT{500};

// Lets a watcher rest between its looks and be woken for good at shutdown.
class watcher_rest {
  public:
    // Rests `seconds`; false once stop() has been called.
    bool rest(double seconds);
    void stop();
    bool stopped();

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool stopped_ = false;
};

class playlist_watcher {
  public:
    playlist_watcher(std::string path, event_sink deliver, line_output& output);
    ~playlist_watcher();
    playlist_watcher(const playlist_watcher&) = delete;
    playlist_watcher& operator=(const playlist_watcher&) = delete;

    // Stops the watching, and waits for the thread until `deadline`; true when it has ended.
    bool stop_by(std::chrono::steady_clock::time_point deadline);

  private:
    struct watch;  // what the thread holds: it may outlive this object
    std::shared_ptr<watch> watch_;
    bounded_thread thread_;
};

// Hands on each end of a track that the music output tells of, as events::track_ended.
class track_watcher {
  public:
    track_watcher(music_output& music, event_sink deliver);
    ~track_watcher();
    track_watcher(const track_watcher&) = delete;
    track_watcher& operator=(const track_watcher&) = delete;

    bool stop_by(std::chrono::steady_clock::time_point deadline);

  private:
    music_output& music_;
    bounded_thread thread_;
};

}  // namespace q3al
