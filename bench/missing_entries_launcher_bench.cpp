// The real launcher with a playlist of 20,000 missing entries ahead of the one track there: the
// time from the activation of the arena mod to that track's start, with the engine simulator.
// Five runs, and the median; and the same with no missing entry, for what the activation costs by
// itself (the launcher waits for the game's volume first).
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

// The time from the activation to the start of the one track there, in ms; negative when it did
// not start.
double one_run(int missing) {
    q3al::test::game_folder folder;
    q3al::test::write_wav_tone(folder.dir() / "arena/music/there.wav", 60.0);
    std::string playlist;
    for (int i = 0; i < missing; ++i) playlist += "gone/track " + std::to_string(i) + ".ogg\n";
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

// The median of five runs, in ms; false in `all_started` when a run did not start the track.
double median_of_runs(int missing, bool& all_started) {
    constexpr int RUNS = 5;
    std::vector<double> times;
    for (int i = 0; i < RUNS; ++i) {
        const double ms = one_run(missing);
        all_started = all_started && ms >= 0;
        times.push_back(ms);
    }
    return median(times);
}

}  // namespace

int main() {
    bool all_started = true;
    const double none = median_of_runs(0, all_started);
    const double missing = median_of_runs(20'000, all_started);
    std::printf(
        "activation -> the start of the one track, median of 5: %.0f ms with no missing entry "
        "ahead "
        "of it (the launcher waits for the game's volume first), %.0f ms with 20000\n",
        none, missing);
    return all_started ? 0 : 1;
}
