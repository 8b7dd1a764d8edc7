#include "harness/tones.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <numbers>
#include <stdexcept>
#include <vector>

namespace q3al::test {

std::vector<float> tone(double seconds, double frequency) {
    std::vector<float> samples(static_cast<std::size_t>(seconds * TONE_RATE));
    for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i] = static_cast<float>(0.3 * std::sin(2.0 * std::numbers::pi * frequency * static_cast<double>(i) / TONE_RATE));
    }
    return samples;
}

namespace {

void put_u32(std::ofstream& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out.put(static_cast<char>((value >> (8 * i)) & 0xFF));
}

void put_u16(std::ofstream& out, std::uint16_t value) {
    out.put(static_cast<char>(value & 0xFF));
    out.put(static_cast<char>(value >> 8));
}

}  // namespace

void write_wav_tone(const std::filesystem::path& path, double seconds, double frequency) {
    const std::vector<float> samples = tone(seconds, frequency);
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    const auto data_size = static_cast<std::uint32_t>(samples.size() * 2);
    out.write("RIFF", 4);
    put_u32(out, 36 + data_size);
    out.write("WAVEfmt ", 8);
    put_u32(out, 16);
    put_u16(out, 1);  // PCM
    put_u16(out, 1);  // mono
    put_u32(out, TONE_RATE);
    put_u32(out, TONE_RATE * 2);
    put_u16(out, 2);
    put_u16(out, 16);
    out.write("data", 4);
    put_u32(out, data_size);
    for (float sample : samples) put_u16(out, static_cast<std::uint16_t>(static_cast<std::int16_t>(sample * 32767)));
}

void write_mp3_silence(const std::filesystem::path& path, int frames, int declared) {
    // Header: sync, MPEG-1 layer III without CRC; 128 kbit/s at 44100 Hz; mono. The side
    // information and the main data of zeros decode to silence.
    constexpr std::size_t FRAME_SIZE = 144 * 128000 / 44100;
    std::string frame(FRAME_SIZE, '\0');
    frame[0] = '\xFF';
    frame[1] = '\xFB';
    frame[2] = '\x90';
    frame[3] = '\xC0';
    std::ofstream out(path, std::ios::binary);
    if (declared > 0) {
        // The Xing header sits behind the 17 bytes of side information of a mono MPEG-1 frame:
        // its tag, its flags (the frame count is given) and the count, big-endian.
        std::string header = frame;
        const std::size_t at = 4 + 17;
        header.replace(at, 4, "Xing");
        header[at + 7] = '\x01';
        for (int i = 0; i < 4; ++i)
            header[at + 8 + i] = static_cast<char>((declared >> (8 * (3 - i))) & 0xFF);
        out << header;
    }
    for (int i = 0; i < frames; ++i) out << frame;
}

}  // namespace q3al::test
