// The launcher idle beside a game, under a mod without music: how often all its threads together
// wake, counted by the system (voluntary and involuntary context switches of each thread) over
// 10 s, once the start is over and the audio device released. Goal: at most one wake-up a second.
// The launcher runs on a terminal of its own, as from a shell, detached (standard streams on
// "/dev/null"), as from a desktop, and in the background of an interactive shell ("&").
//   build/bench/idle_bench
#include <benchmark/benchmark.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "harness/launcher_session.h"
#include "harness/wait.h"

namespace {

namespace fs = std::filesystem;

// Past the start and the audio device's release (10 s after the music stopped, or after the
// check at start found that the device opens).
constexpr auto SETTLE = std::chrono::seconds(12);
constexpr auto MEASURED = std::chrono::seconds(10);

// Every context switch of every thread of `pid` so far, and how many threads it has.
long wakeups(pid_t pid, int& threads) {
    long total = 0;
    threads = 0;
    std::error_code error;
    for (const auto& task :
         fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        std::ifstream status(task.path() / "status");
        std::string key;
        long value = 0;
        while (status >> key) {
            if (key == "voluntary_ctxt_switches:" || key == "nonvoluntary_ctxt_switches:") {
                status >> value;
                total += value;
            }
        }
        ++threads;
    }
    return total;
}

// Counts the wake-ups of `pid`'s threads over MEASURED, once the start is over.
void measure(benchmark::State& state, pid_t pid) {
    std::this_thread::sleep_for(SETTLE);
    int threads = 0;
    const long before = wakeups(pid, threads);
    std::this_thread::sleep_for(MEASURED);
    const long after = wakeups(pid, threads);
    state.counters["wakeups_per_s"] =
        static_cast<double>(after - before) / std::chrono::duration<double>(MEASURED).count();
    state.counters["threads"] = threads;
}

void IdleUnderAModWithoutMusic(benchmark::State& state, bool on_terminal) {
    for (auto _ : state) {
        q3al::test::game_folder folder;
        folder.control("ui\n");
        q3al::test::launcher_session::options options;
        options.output_on_terminal = on_terminal;
        options.input_on_terminal = on_terminal;
        q3al::test::launcher_session launcher(folder, {"+set", "fs_game", "baseq3"}, options);
        if (!folder.game_started(30.0)) {
            state.SkipWithError("the game did not start");
            break;
        }
        // The detached launcher starts a session of its own: it is the game's parent.
        measure(state, launcher.pid());
        launcher.interrupt();
        launcher.wait_exit(30.0);
    }
}

// Started with "&" from an interactive shell whose terminal it shares, and left there: nothing is
// typed, so nothing should wake the launcher's reading of the terminal either.
void IdleInTheBackgroundOfItsShell(benchmark::State& state) {
    for (auto _ : state) {
        q3al::test::game_folder folder;
        folder.control("ui\n");
        q3al::test::launcher_session::options interactive;
        interactive.program = {"/bin/bash", "--norc", "--noprofile", "-i"};
        interactive.env = {{"PS1", "$ "}};
        q3al::test::launcher_session shell(folder, {}, interactive);
        shell.type(std::string(Q3AL_LAUNCHER_PATH) +
                   " +set fs_game baseq3 & echo \"launcher=$!.\" > launcher.txt\n");
        pid_t pid = -1;
        q3al::test::wait_until([&] {
            const std::string text = q3al::test::read_file(folder.dir() / "launcher.txt");
            if (text.ends_with(".\n")) pid = std::stoi(text.substr(text.find('=') + 1));
            return pid > 0;
        });
        if (pid <= 0 || !folder.game_started(30.0)) {
            state.SkipWithError("the launcher or the game did not start");
            break;
        }
        measure(state, pid);
        ::kill(pid, SIGTERM);
        q3al::test::wait_until([&] { return ::kill(pid, 0) != 0; }, 30.0);
    }
}
BENCHMARK_CAPTURE(IdleUnderAModWithoutMusic, on_a_terminal, true)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(IdleUnderAModWithoutMusic, detached, false)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);
BENCHMARK(IdleInTheBackgroundOfItsShell)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
