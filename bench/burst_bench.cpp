// A burst of 20,000 console lines with --debug, into a terminal that reads them: the launcher's
// output buffer holds the burst while the terminal catches up, so every echo reaches the terminal
// and no drop notice is printed. Figures: the time from the burst's start to its last line on the
// terminal, and the echoes shown and dropped (the goal: none dropped).
//   build-bench/bench/burst_bench
#include <benchmark/benchmark.h>

#include <string>

#include "harness/launcher_session.h"
#include "harness/wait.h"

namespace {

constexpr int BURST_LINES = 20000;
constexpr const char* ECHO = "[GAME] R_Init: loading shader ";

void DebugBurstIntoATerminalThatReads(benchmark::State& state) {
    int shown = 0;
    int notices = 0;
    for (auto _ : state) {
        state.PauseTiming();
        q3al::test::game_folder folder;
        q3al::test::launcher_session launcher(folder, {"--debug", "+set", "fs_game", "baseq3"});
        folder.control("print ready");
        if (!launcher.wait_for_output("[GAME] ready", 30.0)) {
            state.SkipWithError("the launcher did not start");
            break;
        }
        state.ResumeTiming();
        folder.control("flood " + std::to_string(BURST_LINES));
        const std::string last =
            std::string(ECHO) + std::to_string(BURST_LINES - 1) + " of the map textures";
        // The last echo, or a notice that lines went: the terminal has taken all it will get.
        q3al::test::wait_until(
            [&] {
                const std::string output = launcher.output();
                return output.find(last) != std::string::npos ||
                       output.find("dropped") != std::string::npos;
            },
            120.0);
        state.PauseTiming();
        folder.control("exit 0");
        launcher.wait_exit(30.0);
        shown = launcher.count_output(ECHO);
        notices = launcher.count_output("dropped");
        state.ResumeTiming();
    }
    state.counters["echoes_shown"] = shown;
    state.counters["echoes_dropped"] = BURST_LINES - shown;
    state.counters["drop_notices"] = notices;
}
BENCHMARK(DebugBurstIntoATerminalThatReads)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
