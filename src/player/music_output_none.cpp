// The music output of a build without an audio library: the device never opens, so the launcher
// ends at start as on a machine without sound.
#include <stdexcept>

#include "player/music_output.h"

namespace q3al {

struct music_output::device {};

music_output::music_output() { throw std::runtime_error("this build of the launcher has no audio library"); }
music_output::~music_output() = default;
play_outcome music_output::play(const std::string&, double) {
    return {std::nullopt, "no audio output"};
}
std::optional<double> music_output::length() { return std::nullopt; }
double music_output::position() { return 0.0; }
void music_output::set_volume(double) {}
void music_output::stop() {}
void music_output::pause() {}
void music_output::resume() {}
music_output::reading music_output::now() { return {}; }
void music_output::started() {}
unsigned music_output::starts() { return 0; }
unsigned music_output::rest_until_music(unsigned seen) { return seen; }
void music_output::end_rest() {}

}  // namespace q3al
