// A game that reads its console one byte every 25 ms (a slow machine at 40 frames a second): the
// first track must still start at the game's music volume, because the volume question goes
// ahead of the key bindings queued before it. Prints the volume the first track started at and
// the time from the game's volume answer to the track's start, over a few runs.
//   build-bench/bench/slow_console_bench
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "harness/launcher_session.h"
#include "harness/tones.h"

namespace {

using clock_type = std::chrono::steady_clock;

struct run {
    bool at_game_volume = false;
    double answer_to_track_ms = 0;
    double start_to_track_ms = 0;
};

run one_run() {
    q3al::test::game_folder folder;
    folder.control("pace 25\nui\n");
    q3al::test::write_wav_tone(folder.dir() / "arena/music/song.wav", 30.0);
    folder.dir().write("arena/music/playlist.txt", "song.wav\n");
    const auto start = clock_type::now();
    q3al::test::launcher_session launcher(folder, {"+set", "fs_game", "arena", "--debug"});
    run result;
    if (!launcher.wait_for_output("[GAME] \"s_musicVolume\" is:", 60)) return result;
    const auto answered = clock_type::now();
    if (!launcher.wait_for_output("[DEBUG] Playing: song at volume ", 30)) return result;
    const auto started = clock_type::now();
    result.at_game_volume = launcher.count_output("[DEBUG] Playing: song at volume 0.25") == 1;
    result.answer_to_track_ms = std::chrono::duration<double, std::milli>(started - answered).count();
    result.start_to_track_ms = std::chrono::duration<double, std::milli>(started - start).count();
    launcher.interrupt();
    launcher.wait_exit();
    return result;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

}  // namespace

int main() {
    constexpr int RUNS = 3;
    int at_game_volume = 0;
    std::vector<double> answer_to_track, start_to_track;
    for (int i = 0; i < RUNS; ++i) {
        const run r = one_run();
        at_game_volume += r.at_game_volume;
        answer_to_track.push_back(r.answer_to_track_ms);
        start_to_track.push_back(r.start_to_track_ms);
    }
    std::printf("console read at 25 ms a byte, %d runs:\n", RUNS);
    std::printf("  first track at the game's volume (0.25): %d of %d\n", at_game_volume, RUNS);
    std::printf("  volume answer -> track start: median %.0f ms\n", median(answer_to_track));
    std::printf("  launcher start -> track start: median %.0f ms\n", median(start_to_track));
    return at_game_volume == RUNS ? 0 : 1;
}
