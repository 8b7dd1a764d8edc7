#pragma once

#include <filesystem>

namespace q3al::test {

// Short generated music files: a sine tone of `seconds` at `frequency` Hz, 22050 Hz mono.
void write_wav_tone(const std::filesystem::path& path, double seconds, double frequency = 440.0);
void write_ogg_tone(const std::filesystem::path& path, double seconds, double frequency = 440.0);

}  // namespace q3al::test
