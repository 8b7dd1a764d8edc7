/*
 * Starts a child program with its standard streams redirected, waits for it to end and gives back
 * the wall time with what was seen meanwhile. Both runners prepare file actions, take the start
 * time just before the shared spawn helper, and reap the child before returning. One drains a
 * pseudo-terminal and counts newlines; the other polls /proc while the child runs.
 */
#include "process_run.h"

#include <fcntl.h>
#include <pty.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>

extern char** environ;

namespace q3al::bench {

namespace {

using clock_type = std::chrono::steady_clock;

pid_t spawn(const std::vector<std::string>& argv, posix_spawn_file_actions_t* actions) {
    // posix_spawn takes mutable char pointers, so they point into this copy, which must not be
    // resized once they are taken.
    std::vector<std::string> args = argv;
    std::vector<char*> c_argv;
    for (std::string& arg : args) c_argv.push_back(arg.data());
    c_argv.push_back(nullptr);
    pid_t pid = 0;
    // The error number is the return value, not errno, and PATH is not searched: the first
    // argument must be a path.
    if (const int error = ::posix_spawn(&pid, c_argv[0], actions, nullptr, c_argv.data(), environ); error != 0) {
        std::fprintf(stderr, "cannot start %s: %s\n", c_argv[0], std::strerror(error));
        std::exit(1);
    }
    return pid;
}

// One field of /proc/PID/status, in its own unit; 0 when it is not there.
long status_field(pid_t pid, const std::string& name) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        // For "VmHWM:\t  5120 kB" atol skips the blanks and stops at the unit, giving 5120.
        if (line.rfind(name + ":", 0) == 0) return std::atol(line.c_str() + name.size() + 1);
    }
    return 0;
}

}  // namespace

run_result run_on_bare_terminal(const std::vector<std::string>& argv) {
    // The system's own settings, as the launcher leaves them for the game.
    int master = -1, terminal = -1;
    if (::openpty(&master, &terminal, nullptr, nullptr, nullptr) != 0) std::exit(1);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (int fd = 0; fd <= 2; ++fd) posix_spawn_file_actions_adddup2(&actions, terminal, fd);
    posix_spawn_file_actions_addclose(&actions, master);
    const auto start = clock_type::now();
    const pid_t pid = spawn(argv, &actions);
    posix_spawn_file_actions_destroy(&actions);
    ::close(terminal);
    run_result result;
    char buffer[1024];
    for (;;) {
        const ssize_t n = ::read(master, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        // On Linux the master fails with EIO, rather than reading 0, once the last descriptor of
        // the terminal side is closed; both end the loop.
        if (n <= 0) break;
        for (ssize_t i = 0; i < n; ++i) result.lines += buffer[i] == '\n';
    }
    ::waitpid(pid, nullptr, 0);
    result.seconds = std::chrono::duration<double>(clock_type::now() - start).count();
    ::close(master);
    return result;
}

run_result run_launcher(const std::vector<std::string>& argv) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (int fd = 0; fd <= 2; ++fd) posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", O_RDWR, 0);
    const auto start = clock_type::now();
    const pid_t pid = spawn(argv, &actions);
    posix_spawn_file_actions_destroy(&actions);
    run_result result;
    for (;;) {
        // Sampled before the test for its end, so that the last sample is of the running launcher.
        result.peak_threads = std::max<int>(result.peak_threads, static_cast<int>(status_field(pid, "Threads")));
        // An ended child not yet reaped has no VmHWM line; the field then reads 0 and the maximum
        // keeps the earlier figure.
        result.peak_rss_kib = std::max(result.peak_rss_kib, status_field(pid, "VmHWM"));
        if (::waitpid(pid, nullptr, WNOHANG) == pid) break;
        // The end is noticed only after a sleep, so the measured time can run about 20 ms over.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    result.seconds = std::chrono::duration<double>(clock_type::now() - start).count();
    return result;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    // Needs at least one value; of four it takes index 2, the upper of the middle two.
    return values[values.size() / 2];
}

}  // namespace q3al::bench
