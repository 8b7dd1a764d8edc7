// The real launcher with a playlist of N missing entries and the one track there: the time from
// the activation of the arena mod to that track's start, with the engine simulator. Five runs
// each, and the median; first with no missing entry, for what the activation costs by itself (the
// launcher asks the game for its volume half a second after the activation, and holds the first
// start until the answer), then with 1,000, 20,000 and 100,000 missing entries, or the counts
// given on the command line. The launcher starts in shuffle mode, so the track there is anywhere
// in the round: each count is also run without it, to the end of a whole round of N missing
// entries ("No playable track"), which passes over exactly N.
//   build/bench/missing_entries_launcher_bench [N...]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "harness/launcher_session.h"
#include "harness/tones.h"

namespace {

using clock_type = std::chrono::steady_clock;

// The time from the activation to the start of the one track there, in ms; negative when it did
// not start.
double one_run(int missing, bool track_there) {
    q3al::test::game_folder folder;
    if (track_there) q3al::test::write_wav_tone(folder.dir() / "arena/music/there.wav", 60.0);
    std::string playlist;
    // Short names: a playlist file is read up to 1 MiB, and 100,000 of these fit.
    for (int i = 0; i < missing; ++i) playlist += std::to_string(i) + ".ogg\n";
    if (track_there) playlist += "there.wav\n";
    folder.dir().write("arena/music/playlist.txt", playlist);
    folder.control("ui\n");
    q3al::test::launcher_session launcher(folder, {"+set", "fs_game", "arena"});
    if (!launcher.wait_for_output("[DEBUG] Active mod is Rocket Arena 3", 60)) return -1;
    const auto activated = clock_type::now();
    const char* end = track_there ? "[DEBUG] Playing: there" : "[DEBUG] No playable track";
    if (!launcher.wait_for_output(end, 300)) {
        // What the launcher said last tells why.
        const std::string output = launcher.output();
        std::fprintf(
            stderr, "the track did not start; the launcher's output ends with:\n%s\n",
            output.substr(output.size() - std::min<std::size_t>(output.size(), 2000)).c_str());
        return -1;
    }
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
double median_of_runs(int missing, bool track_there, bool& all_started) {
    constexpr int RUNS = 5;
    std::vector<double> times;
    for (int i = 0; i < RUNS; ++i) {
        const double ms = one_run(missing, track_there);
        all_started = all_started && ms >= 0;
        times.push_back(ms);
    }
    return median(times);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<int> counts;
    for (int i = 1; i < argc; ++i) counts.push_back(std::atoi(argv[i]));
    if (counts.empty()) counts = {1'000, 20'000, 100'000};
    bool all_started = true;
    const double none = median_of_runs(0, true, all_started);
    std::printf(
        "activation -> the start of the one track (or the end of the round), median of 5\n");
    std::printf("%8s missing: %7.0f ms (the wait for the game's volume)\n", "no", none);
    for (const int missing : counts) {
        const double ms = median_of_runs(missing, true, all_started);
        const double round = median_of_runs(missing, false, all_started);
        std::printf(
            "%8d missing: the track %7.0f ms (%+6.0f over none); the whole round %7.0f ms "
            "(%+6.0f over none, %.2f us per entry)\n",
            missing, ms, ms - none, round, round - none, (round - none) * 1000.0 / missing);
        std::fflush(stdout);
    }
    return all_started ? 0 : 1;
}
