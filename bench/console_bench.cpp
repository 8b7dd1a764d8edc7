// Console throughput: how many console lines a second the launcher's reader and line handler take
// from a pseudo-terminal, against a bare reader of the same terminal (1024-byte reads, nothing
// else). A slow reader would stall the game, whose writes block when the terminal is full.
//
//   cmake -B build-bench -DQ3AL_BUILD_BENCH=ON -DCMAKE_BUILD_TYPE=Release && cmake --build build-bench
//   build-bench/bench/console_bench
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "launcher/console_text.h"
#include "state/launcher_state.h"
#include "tracking/line_handler.h"

namespace {

constexpr long LINES = 1'000'000;

// One million console-like lines as the engine draws them: prompt, erase, text.
std::string console_dump() {
    std::string dump;
    for (long i = 0; i < LINES; ++i) {
        dump += "\b \bR_Init: loading shader textures/arena/wall" + std::to_string(i % 977) + " ok\n]";
    }
    return dump;
}

// Writes the dump into the terminal side from a thread of its own; returns the launcher's side.
template <typename Reader>
void run(benchmark::State& state, Reader&& reader) {
    static const std::string dump = console_dump();
    double total_lines = 0;
    for (auto _ : state) {
        int master = -1, terminal = -1;
        termios raw{};
        cfmakeraw(&raw);
        if (::openpty(&master, &terminal, nullptr, &raw, nullptr) != 0) state.SkipWithError("openpty");
        std::thread writer([&] {
            std::size_t done = 0;
            while (done < dump.size()) {
                const ssize_t n = ::write(terminal, dump.data() + done, dump.size() - done);
                if (n <= 0) break;
                done += static_cast<std::size_t>(n);
            }
            ::close(terminal);
        });
        total_lines += static_cast<double>(reader(master));
        writer.join();
        ::close(master);
    }
    state.counters["lines_per_second"] = benchmark::Counter(total_lines, benchmark::Counter::kIsRate);
}

void BareReader(benchmark::State& state) {
    run(state, [](int fd) {
        long lines = 0;
        char buffer[1024];
        for (;;) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n <= 0) break;
            for (ssize_t i = 0; i < n; ++i) lines += buffer[i] == '\n';
        }
        return lines;
    });
}

void LauncherReader(benchmark::State& state) {
    // The arena mod is active and a map is loaded: every rule of the handler is looked at.
    q3al::launcher_state& launcher = q3al::the_state();
    launcher.is_ra3 = launcher.is_in_map = true;
    run(state, [](int fd) {
        long lines = 0;
        q3al::line_framer framer;
        std::string line;
        char buffer[1024];
        const std::shared_ptr<q3al::game_process> no_game;
        for (;;) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n <= 0) break;
            framer.feed(std::string_view(buffer, static_cast<std::size_t>(n)), [&](std::string_view raw) {
                q3al::console_line_from_raw(raw, line);
                if (line.empty()) return;
                q3al::remove_console_prompt(line);
                q3al::handle_game_line(line, no_game);
                ++lines;
            });
        }
        return lines;
    });
}

BENCHMARK(BareReader)->Iterations(10)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(LauncherReader)->Iterations(10)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
