// The music stream of SDL2_mixer on the default audio device. It carries out the music actions of
// the steps, in the order they come, and tells of the end of each track it started. The device is
// held only while music sounds or is paused, and a little after: an open device wakes the process
// many times a second even in silence, and keeps a sound server from suspending the card.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "core/launcher_state.h"

namespace q3al {

// What became of a start: its number when the track sounds, or why it does not.
struct play_outcome {
    std::optional<std::uint64_t> generation;
    std::string failure;  // "Track not found", the system's or the decoder's reason
};

// A file loaded and ready to start, or why it cannot be. Loading touches nothing that sounds, so
// it may run on any thread, and take as long as the disk takes.
class loaded_track {
  public:
    loaded_track() = default;
    loaded_track(loaded_track&&) noexcept;
    loaded_track& operator=(loaded_track&&) noexcept;
    ~loaded_track();

    bool ready() const { return music_ != nullptr; }
    const std::string& failure() const { return failure_; }
    // Lets go of the track without freeing it: for a load that returns after the audio output
    // may have closed, at the launcher's end.
    void leave() { music_ = nullptr; }

  private:
    friend class music_output;
    void* music_ = nullptr;  // the library's Mix_Music
    std::string failure_;
};

// A tracker module or a MIDI file is read whole into memory by its decoder; above this size it
// is refused. Every other format streams from the file.
inline constexpr std::uintmax_t WHOLE_READ_LIMIT = std::uintmax_t{64} << 20;

// How long the device stays open after the music has stopped.
inline constexpr std::chrono::milliseconds RELEASE_AFTER{10'000};

class music_output {
  public:
    using clock = std::chrono::steady_clock;

    // Opens the default audio device with default settings: the check that the launcher has
    // sound at all. Throws std::runtime_error.
    explicit music_output(std::chrono::milliseconds release_after = RELEASE_AFTER);
    // Loads nothing and opens nothing yet: the first open_device() loads the libraries, and is
    // the check, made on another thread while the game starts. A session bus that does not answer
    // is set aside here, before the game inherits it.
    struct check_later {};
    explicit music_output(check_later, std::chrono::milliseconds release_after = RELEASE_AFTER);
    // Releases the loaded track and closes the device.
    ~music_output();
    music_output(const music_output&) = delete;
    music_output& operator=(const music_output&) = delete;

    // Opens the device (again, when it was released); false, with the reason, when it or the
    // libraries do not open.
    bool open_device(std::string& failure);
    // Closes the device once no music has sounded or been paused for `release_after`. Returns
    // when to ask again, nothing while the device is closed: music that sounds is asked about
    // again `release_after` later, as the end of a track wakes nobody.
    std::optional<clock::time_point> release_when_quiet(clock::time_point now);
    bool device_open();
    // `notice` is called (on the opening thread, no lock held) each time open_device() has opened
    // the device: the start's check opens it outside the worker, which asks release_when_quiet()
    // only when it has been told that there is a device to release.
    void when_opened(std::function<void()> notice);

    // Opens the file without waiting on it (only a regular file), and loads it: streamed from the
    // file, or read whole for the formats that are, up to WHOLE_READ_LIMIT.
    static loaded_track load(const std::string& path);
    // Sets the volume and plays the loaded track once, in place of the track before. The track
    // before is halted only by a start that worked: after a failure it sounds on (or stays
    // paused), as if nothing had been asked.
    play_outcome start(loaded_track track, double volume);
    // load() and start() in one.
    play_outcome play(const std::string& path, double volume);
    // The length of the track last started, in seconds, where its decoder knows it.
    std::optional<double> length();
    // The tags of the track last started (title, artist, album), as texts the desktop can show:
    // valid UTF-8 without control characters, TAG_LIMIT bytes at most. A tag is absent where the
    // file has none, or nothing of it is left.
    track_tags tags();
    // Where the track sounding or paused is, in seconds, as its decoder tells it; 0 when none is,
    // or the decoder cannot tell. Any thread: it never waits for a load.
    static double position();
    void set_volume(double volume);
    void stop();
    void pause();
    void resume();

    // What sounds now: busy is playing and not paused; `generation` is the start it is about.
    struct reading {
        bool busy = false;
        std::uint64_t generation = 0;
    };
    reading now();

    // Waits until a track this output started ends by itself (the decoder's own end, never a
    // stop, a pause or a replacement), and returns the number of its start; 0 once
    // end_notices_stop() has been called.
    std::uint64_t wait_for_end();
    void end_notices_stop();

  private:
    struct device;
    bool load_library_locked(std::string& failure);
    bool open_locked(std::string& failure);
    void close_locked();

    const std::chrono::milliseconds release_after_;
    bool library_ready_ = false;      // the libraries are loaded and initialised
    std::unique_ptr<device> device_;  // nothing while the device is closed
    std::mutex mutex_;  // the device's calls and the counter
    std::uint64_t generation_ = 0;
    clock::time_point sounded_{};  // the last start or stop, or the device's opening
    std::function<void()> opened_notice_;
};

// The most of a tag that is shown: a file's tags are outside input of any length.
inline constexpr std::size_t TAG_LIMIT = 1024;

// A tag as the library gives it ("" where the file has none), made fit to show.
std::optional<std::string> shown_tag(const char* tag);

// The library's volume for a fraction: fraction times 128, whole part, at most 128.
int mixer_volume(double fraction);

}  // namespace q3al
