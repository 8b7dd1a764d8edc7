// The two watchers, each on a thread of its own that lives as long as the object: the playlist
// file and the music folder it is in (every 1.0 s), and the end of the track (every 0.1 s while
// one sounds). What they notice
// goes to `deliver` as an event.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "player/music_output.h"
#include "state/diagnostics.h"
#include "state/steps.h"

namespace q3al {

using event_sink = std::function<void(event)>;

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

private:
    void watch();

    const std::string path_;
    const event_sink deliver_;
    line_output& output_;
    watcher_rest rest_;
    std::thread thread_;
};

class track_watcher {
public:
    track_watcher(music_output& music, event_sink deliver);
    ~track_watcher();
    track_watcher(const track_watcher&) = delete;
    track_watcher& operator=(const track_watcher&) = delete;

private:
    void watch();

    music_output& music_;
    const event_sink deliver_;
    watcher_rest rest_;
    std::thread thread_;
};

}  // namespace q3al
