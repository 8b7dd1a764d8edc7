#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace q3al::test {

// Short generated music files: a sine tone of `seconds` at `frequency` Hz, 22050 Hz mono.
void write_wav_tone(const std::filesystem::path& path, double seconds, double frequency = 440.0);
void write_ogg_tone(const std::filesystem::path& path, double seconds, double frequency = 440.0);  // not on Windows

// An OGG tone as players have them (not on Windows): `comments` are its tags ("ARTIST=..."), and
// with `small_pages` every 1024 samples end a page, so that a page lost costs only 46 ms.
struct ogg_tone {
    double seconds = 1.0;
    double frequency = 440.0;
    std::vector<std::string> comments;
    bool small_pages = false;
};
void write_ogg(const std::filesystem::path& path, const ogg_tone& tone);

// `frames` MPEG-1 layer III frames of silence (1152 samples each at 44100 Hz, 128 kbit/s): an MP3
// that is over almost as soon as it starts, as a file cut short is.
// With `declared` frames, the first frame is a header (Xing) that counts them, as encoders write
// it: the file declares that length whatever it holds.
void write_mp3_silence(const std::filesystem::path& path, int frames, int declared = 0);

// The tone's samples, TONE_RATE a second.
inline constexpr int TONE_RATE = 22050;
std::vector<float> tone(double seconds, double frequency);

}  // namespace q3al::test
