// The whole launcher process against a bare reader of the same terminal: the game is `cat` of
// LINES console lines that trigger nothing (1 000 000 by default), the time runs from the start of
// the process to its end. Five pairs, in alternating order; the figure is the median of the
// pairs' ratios, bare time over launcher time (goal at least 0.9).
//   build-bench/bench/throughput_bench build-bench/src/shell/q3a-launcher [LINES]
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "process_run.h"

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    if (argc < 2) {
        std::fprintf(stderr, "usage: throughput_bench LAUNCHER [LINES]\n");
        return 2;
    }
    const fs::path launcher = fs::absolute(argv[1]);
    const long lines = argc > 2 ? std::atol(argv[2]) : 1'000'000;
    const fs::path game = fs::temp_directory_path() / ("q3al-throughput-" + std::to_string(::getpid()));
    fs::create_directories(game / "tmp");
    {
        std::ofstream dump(game / "console.txt", std::ios::binary);
        for (long i = 0; i < lines; ++i) dump << "R_Init: loading shader textures/arena/wall" << i % 977 << " ok\n";
        std::ofstream engine(game / "qgame.so");
        engine << "#!/bin/sh\nexec cat \"$(dirname \"$0\")/console.txt\"\n";
    }
    fs::permissions(game / "qgame.so", fs::perms::owner_all);
    fs::current_path(game);
    ::setenv("TMPDIR", (game / "tmp").c_str(), 1);
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);

    std::vector<double> bare, whole, ratios;
    for (int i = 0; i < 5; ++i) {
        const bool bare_first = i % 2 == 0;
        double b = 0, w = 0;
        for (int turn = 0; turn < 2; ++turn) {
            if ((turn == 0) == bare_first) {
                b = q3al::bench::run_on_bare_terminal({"./qgame.so"}).seconds;
            } else {
                w = q3al::bench::run_launcher({launcher.string(), "+set", "fs_game", "baseq3"}).seconds;
            }
        }
        bare.push_back(b);
        whole.push_back(w);
        ratios.push_back(b / w);
    }
    std::printf("%ld lines: bare reader median %.3f s, launcher median %.3f s, ratio %.3f (goal >= 0.9)\n", lines,
                q3al::bench::median(bare), q3al::bench::median(whole), q3al::bench::median(ratios));
    fs::current_path("/");
    fs::remove_all(game);
}
