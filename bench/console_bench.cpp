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
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "console/console_reader.h"
#include "console/console_text.h"
#include "core/engine_lines.h"
#include "core/step.h"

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
    long lines = 0;
    char buffer[1024];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        for (ssize_t i = 0; i < n; ++i) lines += buffer[i] == '\n';
    }
    return lines;
}

// The launcher's decisions on each line as the shell takes them: classified and filtered as the
// reader does, then the state's lock and the step for the lines that are engine lines. The arena
// mod is active and a map is loaded, so every rule of the handler is looked at.
struct line_decisions {
    line_decisions() {
        state.mod = q3al::game_mod::arena;
        state.map = q3al::map_load{q3al::map_verdict::other};
    }
    void operator()(const std::string& line) {
        auto e = q3al::followed_engine_line(line);
        if (!e) return;
        std::lock_guard hold(mutex);
        benchmark::DoNotOptimize(q3al::step(state, *e, std::chrono::steady_clock::now()));
    }
    q3al::launcher_state state{1};
    std::mutex mutex;
};

// The launcher's own reader of a pseudo-terminal with the real line handler, no echo.
long launcher_reader(int fd) {
    long lines = 0;
    line_decisions decide;
    q3al::console_dialect dialect;
    q3al::console_reader reader(
        &dialect, q3al::console_echo{},
        [&lines, &decide](const std::string& line) {
            decide(line);
            ++lines;
        },
        q3al::process_output());
    char buffer[1024];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        reader.take(std::string_view(buffer, static_cast<std::size_t>(n)));
    }
    return lines;
}

// The reader's text work alone, without the line handler: where the time goes.
long text_only_reader(int fd) {
    long lines = 0;
    q3al::line_framer framer;
    std::string scratch;
    char buffer[1024];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        framer.feed(std::string_view(buffer, static_cast<std::size_t>(n)),
                    [&](std::string_view raw, bool) {
                        if (!q3al::console_text_from_raw(raw, scratch).empty()) ++lines;
                    });
    }
    return lines;
}

void BareReader(benchmark::State& state) { run(state, bare_reader); }
void TextOnlyReader(benchmark::State& state) { run(state, text_only_reader); }
void LauncherReader(benchmark::State& state) { run(state, launcher_reader); }

// The two readers in turn, so that whatever else the machine does weighs on both alike: each pair
// of passes gives a ratio, the pair's order alternates so a trend in the machine's speed favours
// neither, and the median of the ratios is the figure that counts.
void LauncherAgainstBare(benchmark::State& state) {
    std::vector<double> bare, launcher, ratios;
    for (auto _ : state) {
        const bool bare_first = ratios.size() % 2 == 0;
        const double first = one_pass(bare_first ? bare_reader : launcher_reader);
        const double second = one_pass(bare_first ? launcher_reader : bare_reader);
        bare.push_back(bare_first ? first : second);
        launcher.push_back(bare_first ? second : first);
        ratios.push_back(launcher.back() / bare.back());
    }
    const auto median = [](std::vector<double> values) {
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    };
    state.counters["bare_median"] = median(bare);
    state.counters["launcher_median"] = median(launcher);
    state.counters["ratio"] = median(ratios);
}

// The same work on the dump in memory, in 1024-byte pieces: the launcher's own cost per line,
// without the terminal's.
void InMemoryBare(benchmark::State& state) {
    static const std::string dump = console_dump();
    for (auto _ : state) {
        long lines = 0;
        for (std::size_t at = 0; at < dump.size(); at += 1024) {
            const std::size_t end = std::min(at + 1024, dump.size());
            for (std::size_t i = at; i < end; ++i) lines += dump[i] == '\n';
        }
        benchmark::DoNotOptimize(lines);
    }
    state.SetItemsProcessed(state.iterations() * LINES);
}

// As the shell steps, on a state whose playlist holds PLAYLIST_ENTRIES tracks: a step costs the
// same whatever the state holds. The lines go through the reader's filter, so only the engine's
// lines it follows are stepped.
constexpr int PLAYLIST_ENTRIES = 500;
struct kept_line_decisions {
    kept_line_decisions() {
        state.mod = q3al::game_mod::arena;
        state.map = q3al::map_load{q3al::map_verdict::other};
        for (int i = 0; i < PLAYLIST_ENTRIES; ++i) {
            state.playlist.push_back("/home/player/games/quake3/arena/music/album/track " +
                                     std::to_string(i) + ".mp3");
        }
    }
    void operator()(const std::string& line) {
        auto e = q3al::followed_engine_line(line);
        if (!e) return;
        benchmark::DoNotOptimize(q3al::step(state, *e, std::chrono::steady_clock::now()));
    }
    q3al::launcher_state state{1};
};

template <typename Decisions>
void in_memory_launcher(benchmark::State& state) {
    static const std::string dump = console_dump();
    Decisions decide;
    q3al::console_dialect dialect;
    q3al::console_reader reader(
        &dialect, q3al::console_echo{}, [&decide](const std::string& line) { decide(line); },
        q3al::process_output());
    for (auto _ : state) {
        for (std::size_t at = 0; at < dump.size(); at += 1024) {
            reader.take(std::string_view(dump).substr(at, 1024));
        }
    }
    state.SetItemsProcessed(state.iterations() * LINES);
}

void InMemoryLauncherKeepingTheState(benchmark::State& state) {
    in_memory_launcher<kept_line_decisions>(state);
}

void InMemoryLauncher(benchmark::State& state) {
    static const std::string dump = console_dump();
    line_decisions decide;
    q3al::console_dialect dialect;
    q3al::console_reader reader(
        &dialect, q3al::console_echo{}, [&decide](const std::string& line) { decide(line); }, q3al::process_output());
    for (auto _ : state) {
        for (std::size_t at = 0; at < dump.size(); at += 1024) {
            reader.take(std::string_view(dump).substr(at, 1024));
        }
    }
    state.SetItemsProcessed(state.iterations() * LINES);
}

BENCHMARK(InMemoryBare)->Unit(benchmark::kMillisecond);
BENCHMARK(InMemoryLauncher)->Unit(benchmark::kMillisecond);
BENCHMARK(InMemoryLauncherKeepingTheState)->Unit(benchmark::kMillisecond);
BENCHMARK(BareReader)->Iterations(10)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(TextOnlyReader)->Iterations(10)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(LauncherReader)->Iterations(10)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(LauncherAgainstBare)->Iterations(21)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
