// The end after Ctrl+C, with an engine that quits when asked: the time from the Ctrl+C to the
// launcher's exit, less the engine's own quit time (the simulator takes ENGINE_QUIT_SECONDS over
// its "quit", as an engine saving its settings and closing its window does). The launcher types
// "quit" first and ends its own parts while the engine quits. Goal: a median of at most 0.5 s over
// the engine's own quit time.
//   build-bench/bench/end_bench
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "harness/launcher_session.h"
#include "harness/tones.h"

namespace {

constexpr double ENGINE_QUIT_SECONDS = 0.25;

void EndAfterCtrlC(benchmark::State& state) {
    std::vector<double> over;
    for (auto _ : state) {
        state.PauseTiming();
        q3al::test::game_folder folder;
        // Music plays in the menus of the arena mod, so the end has a track to stop too.
        q3al::test::write_wav_tone(folder.dir() / "arena/music/a.wav", 60.0);
        folder.dir().write("arena/music/playlist.txt", "a.wav\n");
        folder.control("quit-time " + std::to_string(ENGINE_QUIT_SECONDS) + "\nui\n");
        q3al::test::launcher_session launcher(folder, {"--debug", "+set", "fs_game", "arena"});
        if (!launcher.wait_for_output("[DEBUG] Playing: ", 30.0)) {
            state.SkipWithError("the music did not start");
            break;
        }
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        launcher.interrupt();
        const auto status = launcher.wait_exit(30.0);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.PauseTiming();
        if (status != 0) {
            state.SkipWithError("the launcher did not end with status 0");
            break;
        }
        over.push_back(seconds - ENGINE_QUIT_SECONDS);
        state.ResumeTiming();
    }
    std::sort(over.begin(), over.end());
    if (!over.empty()) state.counters["median_over_engine_quit_s"] = over[over.size() / 2];
}
BENCHMARK(EndAfterCtrlC)->Iterations(9)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
