// The music output of a build without an audio library (the Windows cross-build of the core): the
// device never opens, so the player behaves as on a machine without sound.
#include <stdexcept>

#include "player/music_output.h"

namespace q3al {

void open_audio() { throw std::runtime_error("this build of the launcher has no audio library"); }
void close_audio() {}
bool audio_is_open() { return false; }
void play_music_file(const std::string&, double) { throw std::runtime_error("the audio output is not open"); }
void set_music_volume(double) {}
void halt_music() {}
void pause_music() {}
void resume_music() {}
bool music_busy() { return false; }

}  // namespace q3al
