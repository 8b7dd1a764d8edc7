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

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>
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

// One pass of the dump through a fresh pseudo-terminal: a thread of its own writes the dump into
// the terminal side while `reader` reads the launcher's side. Returns lines a second.
template <typename Reader>
double one_pass(Reader&& reader) {
    static const std::string dump = console_dump();
    int master = -1, terminal = -1;
    termios raw{};
    cfmakeraw(&raw);
    if (::openpty(&master, &terminal, nullptr, &raw, nullptr) != 0) return 0;
    const auto start = std::chrono::steady_clock::now();
    std::thread writer([&] {
        std::size_t done = 0;
        while (done < dump.size()) {
            const ssize_t n = ::write(terminal, dump.data() + done, dump.size() - done);
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        ::close(terminal);
    });
    const long lines = reader(master);
    writer.join();
    ::close(master);
    return static_cast<double>(lines) / std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

template <typename Reader>
void run(benchmark::State& state, Reader&& reader) {
    std::vector<double> rates;
    for (auto _ : state) rates.push_back(one_pass(reader));
    std::sort(rates.begin(), rates.end());
    state.counters["median_lines_per_second"] = rates[rates.size() / 2];
}

long bare_reader(int fd) {
    {
        long lines = 0;
        char buffer[1024];
        for (;;) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n <= 0) break;
            for (ssize_t i = 0; i < n; ++i) lines += buffer[i] == '\n';
        }
        return lines;
    }
}

long launcher_reader(int fd) {
    // The arena mod is active and a map is loaded: every rule of the handler is looked at.
    q3al::launcher_state& launcher = q3al::the_state();
    launcher.is_ra3 = launcher.is_in_map = true;
    {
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
    }
}

// The reader's text work alone, without the line handler: where the time goes.
long text_only_reader(int fd) {
    {
        long lines = 0;
        q3al::line_framer framer;
        std::string line;
        char buffer[1024];
        for (;;) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n <= 0) break;
            framer.feed(std::string_view(buffer, static_cast<std::size_t>(n)), [&](std::string_view raw) {
                q3al::console_line_from_raw(raw, line);
                if (!line.empty()) ++lines;
            });
        }
        return lines;
    }
}

void BareReader(benchmark::State& state) { run(state, bare_reader); }
void TextOnlyReader(benchmark::State& state) { run(state, text_only_reader); }
void LauncherReader(benchmark::State& state) { run(state, launcher_reader); }

// The two readers in turn, so that whatever else the machine does weighs on both alike; the
// ratio of their medians is the figure that counts.
void LauncherAgainstBare(benchmark::State& state) {
    std::vector<double> bare, launcher;
    for (auto _ : state) {
        bare.push_back(one_pass(bare_reader));
        launcher.push_back(one_pass(launcher_reader));
    }
    std::sort(bare.begin(), bare.end());
    std::sort(launcher.begin(), launcher.end());
    state.counters["bare_median"] = bare[bare.size() / 2];
    state.counters["launcher_median"] = launcher[launcher.size() / 2];
    state.counters["ratio"] = launcher[launcher.size() / 2] / bare[bare.size() / 2];
}

BENCHMARK(BareReader)->Iterations(10)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(TextOnlyReader)->Iterations(10)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(LauncherReader)->Iterations(10)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(LauncherAgainstBare)->Iterations(15)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
