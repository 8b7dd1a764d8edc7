// The music output of a build without an audio library: the device never opens, so the launcher
// ends at start as on a machine without sound.
#include <stdexcept>
#include <utility>

#include "music/music_output.h"

namespace q3al {

// Left empty but still defined, because the header's unique_ptr needs the complete type where the
// constructor and destructor are compiled.
struct music_output::device {};

loaded_track::loaded_track(loaded_track&& other) noexcept
    : music_(std::exchange(other.music_, nullptr)), failure_(std::move(other.failure_)) {}
loaded_track& loaded_track::operator=(loaded_track&& other) noexcept {
    music_ = std::exchange(other.music_, nullptr);
    failure_ = std::move(other.failure_);
    return *this;
}
// Nothing here ever sets music_ to anything but null, so there is no track to free, and the move
// assignment can overwrite it.
loaded_track::~loaded_track() = default;

music_output::music_output(std::chrono::milliseconds release_after)
    : release_after_(release_after) {
    throw std::runtime_error("this build of the launcher has no audio library");
}
music_output::~music_output() = default;
// On false the worker's play logs the reason and returns before it loads a file.
bool music_output::open_device(std::string& failure) {
    failure = "no audio library";
    return false;
}
// No time to ask again, so the worker sleeps until it is notified instead of waking on a timer.
std::optional<music_output::clock::time_point> music_output::release_when_quiet(clock::time_point) {
    return std::nullopt;
}
bool music_output::device_open() { return false; }
loaded_track music_output::load(const std::string&) {
    loaded_track track;
    track.failure_ = "no audio output";
    return track;
}
// An empty generation marks the failure; the reason is the one load() left in the track.
play_outcome music_output::start(loaded_track track, double) {
    return {std::nullopt, track.failure()};
}
play_outcome music_output::play(const std::string& path, double volume) {
    return start(load(path), volume);
}
std::optional<double> music_output::length() { return std::nullopt; }
track_tags music_output::tags() { return {}; }
double music_output::position() { return 0.0; }
void music_output::set_volume(double) {}
void music_output::stop() {}
void music_output::pause() {}
void music_output::resume() {}
music_output::reading music_output::now() { return {}; }
// Returns at once with 0, the value that means notices have stopped, so end_notices_stop() has no
// waiter to wake.
std::uint64_t music_output::wait_for_end() { return 0; }
void music_output::end_notices_stop() {}

}  // namespace q3al
