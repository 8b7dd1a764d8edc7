// The music stream of SDL2_mixer on the default audio device. It carries out the music actions of
// the steps, in the order they come, and tells the track watcher what sounds.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

namespace q3al {

// What became of a start: its number when the track sounds, or why it does not.
struct play_outcome {
    std::optional<std::uint64_t> generation;
    std::string failure;  // "Track not found", the system's or the decoder's reason
};

class music_output {
public:
    // Opens the default audio device with default settings. Throws std::runtime_error.
    music_output();
    // Releases the loaded track and closes the device.
    ~music_output();
    music_output(const music_output&) = delete;
    music_output& operator=(const music_output&) = delete;

    // Loads the file, sets the volume and plays it once, in place of the track before. The track
    // before is halted only by a start that worked: after a failure it sounds on (or stays
    // paused), as if nothing had been asked.
    play_outcome play(const std::string& path, double volume);
    // The length of the track last started, in seconds, where its decoder knows it.
    std::optional<double> length();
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

    // Rests until music starts or resumes after the `seen`-th time, or end_rest() is called;
    // returns the number of starts so far, for the next rest.
    unsigned rest_until_music(unsigned seen);
    unsigned starts();
    // Ends every rest for good (at shutdown).
    void end_rest();

private:
    void started();

    struct device;
    device* device_;
    std::mutex mutex_;  // the device's calls and the counters
    std::condition_variable changed_;
    std::uint64_t generation_ = 0;
    unsigned starts_ = 0;
    bool rest_ended_ = false;
};

// The library's volume for a fraction: fraction times 128, whole part, at most 128.
int mixer_volume(double fraction);

}  // namespace q3al
