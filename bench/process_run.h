// Running a program for the process benchmarks: on a pseudo-terminal read by a bare reader, or the
// launcher itself, with its peak thread count and memory sampled from the system.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace q3al::bench {

struct run_result {
    double seconds = 0;
    long lines = 0;          // bare reader: lines read
    int peak_threads = 0;    // launcher: most threads seen at once
    long peak_rss_kib = 0;   // launcher: the system's high-water mark of its resident memory
};

// Starts `argv` on a fresh pseudo-terminal with the system's settings and reads it in 1024-byte pieces until the
// terminal is closed, counting lines: the least any reader of the game's console must do.
run_result run_on_bare_terminal(const std::vector<std::string>& argv);

// Starts the launcher with its standard streams on /dev/null (so it prints nothing) and waits for
// it to end, sampling its threads and memory every 20 ms.
run_result run_launcher(const std::vector<std::string>& argv);

double median(std::vector<double> values);

}  // namespace q3al::bench
