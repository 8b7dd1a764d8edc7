// The music stream of SDL2_mixer on the default audio device. Every call but open and close is
// made with the state lock held; all of them do nothing harmful while the output is closed.
#pragma once

#include <string>

namespace q3al {

// Opens the default audio device with default settings. Throws std::runtime_error.
void open_audio();
// Releases the loaded track and closes the device.
void close_audio();
bool audio_is_open();

// Loads the file, sets the volume and plays it once; the previous track is released. Throws
// std::runtime_error with the library's error text (the track playing before goes on).
void play_music_file(const std::string& path, double volume);
void set_music_volume(double volume);
void halt_music();
void pause_music();
void resume_music();
// Playing and not paused.
bool music_busy();

// The library's volume for a fraction: fraction times 128, whole part, at most 128.
int mixer_volume(double fraction);

}  // namespace q3al
