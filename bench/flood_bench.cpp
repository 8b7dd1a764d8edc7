// A console flood: the launcher in front of an engine that reads one byte of its console input per
// frame (8 ms) and prints a line that asks the launcher for a reply 200 times a second, for 60 s.
// Figures: the time to the end against the stand-in engine alone on a bare terminal (goal at most
// 1.1 times), the launcher's peak thread count (goal at most 8) and its peak resident memory.
//   build-bench/bench/flood_bench build-bench/src/shell/q3a-launcher build-bench/bench/flood_engine [SECONDS]
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "process_run.h"

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    if (argc < 3) {
        std::fprintf(stderr, "usage: flood_bench LAUNCHER FLOOD_ENGINE [SECONDS]\n");
        return 2;
    }
    const fs::path launcher = fs::absolute(argv[1]);
    const std::string seconds = argc > 3 ? argv[3] : "60";
    const fs::path game = fs::temp_directory_path() / ("q3al-flood-" + std::to_string(::getpid()));
    fs::create_directories(game / "tmp");
    fs::copy_file(argv[2], game / "qgame.so", fs::copy_options::overwrite_existing);
    fs::current_path(game);
    ::setenv("TMPDIR", (game / "tmp").c_str(), 1);
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    ::setenv("FLOOD_SECONDS", seconds.c_str(), 1);

    const auto alone = q3al::bench::run_on_bare_terminal({"./qgame.so"});
    const auto flooded = q3al::bench::run_launcher({launcher.string(), "+set", "fs_game", "arena"});
    std::printf("stand-in alone:            %.2f s, %ld lines\n", alone.seconds, alone.lines);
    std::printf("through the launcher:      %.2f s (%.3f times; goal <= 1.1)\n", flooded.seconds,
                flooded.seconds / alone.seconds);
    std::printf("launcher's peak threads:   %d (goal <= 8)\n", flooded.peak_threads);
    std::printf("launcher's peak memory:    %.1f MiB resident\n", flooded.peak_rss_kib / 1024.0);
    fs::current_path("/");
    fs::remove_all(game);
}
