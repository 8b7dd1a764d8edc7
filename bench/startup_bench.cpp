// Start-up: from the launcher's start to the engine running (the simulator's first act is to
// write its arguments down), next to starting the engine directly. "fs_game" is given, so there
// is no menu; SDL uses its silent driver. Several launchers (builds to compare) are run in turn,
// interleaved with the direct start, so that a busy machine weighs on all of them alike.
//   build-bench/bench/startup_bench build/src/shell/q3a-launcher build/tests/engine_sim/qgame_sim
//   startup_bench before/q3a-launcher after/q3a-launcher build/tests/engine_sim/qgame_sim
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using clock_type = std::chrono::steady_clock;

// Milliseconds from the start of `argv` until the engine has written its arguments.
double time_to_engine(const fs::path& game, std::vector<std::string> argv) {
    fs::remove(game / "sim-args.txt");
    std::vector<char*> c_argv;
    for (std::string& arg : argv) c_argv.push_back(arg.data());
    c_argv.push_back(nullptr);
    // Standard streams on /dev/null: the launcher then detaches and prints nothing, which is also
    // what it does when started from a desktop.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (int fd = 0; fd <= 2; ++fd) posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", O_RDWR, 0);
    const auto start = clock_type::now();
    pid_t pid = 0;
    if (const int error = ::posix_spawn(&pid, c_argv[0], &actions, nullptr, c_argv.data(), environ); error != 0) {
        std::fprintf(stderr, "cannot start %s: %s\n", c_argv[0], std::strerror(error));
        std::exit(1);
    }
    posix_spawn_file_actions_destroy(&actions);
    while (!fs::exists(game / "sim-args.txt")) std::this_thread::sleep_for(std::chrono::microseconds(200));
    const double elapsed = std::chrono::duration<double, std::milli>(clock_type::now() - start).count();
    ::waitpid(pid, nullptr, 0);
    return elapsed;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: startup_bench LAUNCHER [LAUNCHER...] ENGINE_SIMULATOR\n");
        return 2;
    }
    std::vector<fs::path> launchers;
    for (int i = 1; i < argc - 1; ++i) launchers.push_back(fs::absolute(argv[i]));
    const fs::path game = fs::temp_directory_path() / ("q3al-startup-" + std::to_string(::getpid()));
    fs::create_directories(game / "tmp");
    fs::copy_file(argv[argc - 1], game / "qgame.so", fs::copy_options::overwrite_existing);
    std::ofstream(game / "sim-control.txt") << "exit 0\n";
    fs::current_path(game);
    ::setenv("TMPDIR", (game / "tmp").c_str(), 1);
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);

    std::vector<double> direct;
    std::vector<std::vector<double>> through_launcher(launchers.size());
    for (int i = 0; i < 30; ++i) {
        direct.push_back(time_to_engine(game, {"./qgame.so", "+set", "ttycon", "1", "+set", "fs_game", "arena"}));
        for (std::size_t l = 0; l < launchers.size(); ++l) {
            through_launcher[l].push_back(
                time_to_engine(game, {launchers[l].string(), "+set", "fs_game", "arena"}));
        }
    }
    std::printf("engine started directly:        median %.1f ms\n", median(direct));
    for (std::size_t l = 0; l < launchers.size(); ++l) {
        const double launched = median(through_launcher[l]);
        std::printf("engine started by the launcher: median %.1f ms (%.1f ms more)%s%s\n", launched,
                    launched - median(direct), launchers.size() > 1 ? "  " : "",
                    launchers.size() > 1 ? launchers[l].c_str() : "");
    }
    fs::current_path("/");
    fs::remove_all(game);
}
