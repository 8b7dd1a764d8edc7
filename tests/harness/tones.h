#pragma once

#include <filesystem>
#include <vector>

namespace q3al::test {

// Short generated music files: a sine tone of `seconds` at `frequency` Hz, 22050 Hz mono.
void write_wav_tone(const std::filesystem::path& path, double seconds, double frequency = 440.0);
void write_ogg_tone(const std::filesystem::path& path, double seconds, double frequency = 440.0);  // not on Windows

// `frames` MPEG-1 layer III frames of silence (1152 samples each at 44100 Hz, 128 kbit/s): an MP3
// that is over almost as soon as it starts, as a file cut short is.
void write_mp3_silence(const std::filesystem::path& path, int frames);

// The tone's samples, TONE_RATE a second.
inline constexpr int TONE_RATE = 22050;
std::vector<float> tone(double seconds, double frequency);

}  // namespace q3al::test
