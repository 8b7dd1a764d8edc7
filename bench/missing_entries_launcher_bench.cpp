// The real launcher with a playlist of 20,000 missing entries ahead of the one track there: the
// time from the activation of the arena mod to that track's start, with the engine simulator.
// Five runs, and the median.
//   build/bench/missing_entries_launcher_bench
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "harness/launcher_session.h"
#include "harness/tones.h"

namespace {

using clock_type = std::chrono::steady_clock;

constexpr int MISSING = 20'000;

// The time from the activation to the start of the one track there, in ms; negative when it did
// not start.
double one_run() {
    q3al::test::game_folder folder;
    q3al::test::write_wav_tone(folder.dir() / "arena/music/there.wav", 60.0);
    std::string playlist;
    for (int i = 0; i < MISSING; ++i) playlist += "gone/track " + std::to_string(i) + ".ogg\n";
    playlist += "there.wav\n";
    folder.dir().write("arena/music/playlist.txt", playlist);
    folder.control("ui\n");
    q3al::test::launcher_session launcher(folder, {"+set", "fs_game", "arena"});
    if (!launcher.wait_for_output("[DEBUG] Active mod is Rocket Arena 3", 60)) return -1;
    const auto activated = clock_type::now();
    if (!launcher.wait_for_output("[DEBUG] Playing: there", 120)) return -1;
    const auto started = clock_type::now();
    launcher.interrupt();
    launcher.wait_exit();
    return std::chrono::duration<double, std::milli>(started - activated).count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

}  // namespace

int main() {
    constexpr int RUNS = 5;
    std::vector<double> times;
    bool all_started = true;
    for (int i = 0; i < RUNS; ++i) {
        const double ms = one_run();
        all_started = all_started && ms >= 0;
        times.push_back(ms);
    }
    std::printf(
        "%d missing entries ahead of the one track: activation -> its start, median of %d: %.0f ms "
        "(the launcher waits for the game's volume first)\n",
        MISSING, RUNS, median(times));
    return all_started ? 0 : 1;
}
