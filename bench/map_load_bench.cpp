// A map that loads while the key bindings and a title announcement are still being typed into a
// console read one byte a frame: the time from the map's load to its new track, next to the
// engine's own floor (the launcher's wait before it asks, typing "arena0" and reading the answer).
// Runs the real launcher with the engine simulator at 50 ms a byte (20 frames a second) and 8 ms
// a byte (125 frames a second), five runs each, and prints the medians.
//   build-bench/bench/map_load_bench
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "harness/launcher_session.h"
#include "harness/tones.h"

namespace {

using clock_type = std::chrono::steady_clock;

// The launcher's wait between a map's load and its question.
constexpr double ARENA_QUESTION_DELAY_MS = 500;
// What is typed for the question: "arena0" and its line end.
constexpr int QUESTION_BYTES = 7;

// The time from the map's load line to the track's start, in ms; negative when it did not start.
double one_run(int pace_ms) {
    q3al::test::game_folder folder;
    q3al::test::write_wav_tone(folder.dir() / "arena/music/a.wav", 60.0);
    q3al::test::write_wav_tone(folder.dir() / "arena/music/b.wav", 60.0);
    folder.dir().write("arena/music/playlist.txt", "a.wav\nb.wav\n");
    folder.control("pace " + std::to_string(pace_ms) + "\nui\n");
    q3al::test::launcher_session launcher(folder, {"+set", "fs_game", "arena", "--debug"});
    // The first track has started: its title and the four bindings wait to be typed.
    if (!launcher.wait_for_output("[DEBUG] Playing: ", 60)) return -1;
    folder.control("map ra3map1 Cold War");
    if (!launcher.wait_for_output("[GAME] Com_TouchMemory", 30)) return -1;
    const auto loaded = clock_type::now();
    if (!launcher.wait_for_output("[DEBUG] RA3 map detected. Advancing track.", 30)) return -1;
    const auto started = clock_type::now();
    launcher.interrupt();
    launcher.wait_exit();
    return std::chrono::duration<double, std::milli>(started - loaded).count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

}  // namespace

int main() {
    constexpr int RUNS = 5;
    bool all_started = true;
    for (const int pace : {50, 8}) {
        std::vector<double> times;
        for (int i = 0; i < RUNS; ++i) {
            const double ms = one_run(pace);
            all_started = all_started && ms >= 0;
            times.push_back(ms);
        }
        const double floor = ARENA_QUESTION_DELAY_MS + QUESTION_BYTES * pace;
        const double figure = median(times);
        std::printf("console read at %d ms a byte: map load -> track, median of %d: %.0f ms (floor %.0f ms, "
                    "%.0f ms over it; goal at most %d)\n",
                    pace, RUNS, figure, floor, figure - floor, pace >= 50 ? 1000 : 400);
    }
    return all_started ? 0 : 1;
}
