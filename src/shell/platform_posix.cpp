#include <fcntl.h>
#include <pthread.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <exception>
#include <string>
#include <thread>

#include "console/end_request.h"
#include "shell/platform.h"
#include "support/diagnostics.h"

namespace q3al {

const char* const DEFAULT_GAME_EXE = DEFAULT_LIN_GAME_EXE;
const bool SWITCHES_IGNORE_CASE = false;

bool output_is_terminal() { return ::isatty(STDOUT_FILENO) == 1; }

std::string manual_reference() {
    // A program built from a checkout and not installed has no manual page where man looks.
    std::error_code error;
    if (std::filesystem::is_regular_file(Q3AL_SOURCE_MANUAL, error))
        return std::string("man -l ") + Q3AL_SOURCE_MANUAL;
    return "man 6 q3a-launcher";
}

std::filesystem::path start_log_path() {
    // A relative XDG_STATE_HOME is to be ignored, as the XDG base directory rules say.
    const char* state_home = std::getenv("XDG_STATE_HOME");
    std::filesystem::path folder;
    if (state_home != nullptr && state_home[0] == '/') {
        folder = state_home;
    } else {
        const char* home = std::getenv("HOME");
        if (home == nullptr || home[0] == '\0') {
            const passwd* user = ::getpwuid(::getuid());
            home = user != nullptr ? user->pw_dir : nullptr;
        }
        if (home == nullptr || home[0] == '\0') return {};
        folder = std::filesystem::path(home) / ".local" / "state";
    }
    return folder / "q3a-launcher" / "last-start.log";
}

game_file game_file_state(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return game_file::missing;
    return ::access(path.c_str(), X_OK) == 0 ? game_file::ready : game_file::not_executable;
}

bool typed_lines_reach_game() {
    struct stat input = {};
    struct stat output = {};
    return ::isatty(STDIN_FILENO) == 1 && ::isatty(STDOUT_FILENO) == 1 &&
           ::fstat(STDIN_FILENO, &input) == 0 && ::fstat(STDOUT_FILENO, &output) == 0 &&
           input.st_rdev == output.st_rdev;
}

// The game's console is its pseudo-terminal.
follow_elsewhere console_elsewhere() { return {}; }

void open_closed_standard_streams() {
    for (int stream = STDIN_FILENO; stream <= STDERR_FILENO; ++stream) {
        if (::fcntl(stream, F_GETFD) != -1 || errno != EBADF) continue;
        // The lowest free number is the stream's own, the ones before it being open by now. Where
        // there is no "/dev/null" (a bare chroot), the root folder holds the place: nothing can be
        // written to it.
        int held = ::open("/dev/null", stream == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        if (held < 0) held = ::open("/", O_RDONLY | O_DIRECTORY);
        if (held >= 0 && held != stream) {
            ::dup2(held, stream);
            ::close(held);
        }
    }
}

void detach_unless_terminal() {
    if (::isatty(STDOUT_FILENO)) return;
    silence_diagnostics();
    const int null_input = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (null_input >= 0) {
        ::dup2(null_input, STDIN_FILENO);
        if (null_input != STDIN_FILENO) ::close(null_input);
    }
    ::setsid();  // fails when the launcher already leads its process group; it then stays there
}

namespace {

// Whether the signal was set aside (ignored) by whoever started the launcher: `nohup` ignores
// SIGHUP, a shell without job control starts its background jobs with SIGINT and SIGQUIT ignored.
bool set_aside(int signal) {
    struct sigaction action {};
    return ::sigaction(signal, nullptr, &action) == 0 && action.sa_handler == SIG_IGN;
}

// The signals the watcher takes. One set aside at the start stays so, in the launcher and, by
// inheritance, in the game: taking it would end both where the user asked that they run on. (A
// blocked signal is kept pending for sigwait even while ignored, so it is not blocked either.)
sigset_t watched_signals() {
    sigset_t signals;
    sigemptyset(&signals);
    for (int signal : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGTSTP}) {
        if (!set_aside(signal)) sigaddset(&signals, signal);
    }
    for (int signal : {SIGCHLD, SIGCONT}) sigaddset(&signals, signal);
    return signals;
}

// Stops the launcher as the terminal asked, by the default action of SIGTSTP, so that its shell
// sees the job stopped as by Ctrl+Z. The system discards that stop in a process group no shell
// looks after (a launcher in a session of its own): nobody would continue it. The job then goes
// on at once, and so does the game. The continuation's SIGCONT stays pending for sigwait, blocked
// in every thread.
void stop_own_job(end_request& requests) {
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTSTP);
    ::pthread_sigmask(SIG_UNBLOCK, &stop, nullptr);
    ::raise(SIGTSTP);  // delivered to this thread before it returns
    ::pthread_sigmask(SIG_BLOCK, &stop, nullptr);
    sigset_t pending;
    sigemptyset(&pending);
    if (::sigpending(&pending) == 0 && sigismember(&pending, SIGCONT) == 0)
        requests.job_continued();
}

}  // namespace

// The signals are blocked in every thread (they inherit the mask) and taken with sigwait by one
// thread, so that nothing runs inside a signal handler and no other thread is interrupted. The
// game gets an empty mask back when it is started.
struct end_request_watch::watcher {
    end_request& requests;
    const sigset_t signals = watched_signals();
    std::atomic<bool> ending{false};
    std::thread thread;

    explicit watcher(end_request& ending_requests) : requests(ending_requests) {
        ::pthread_sigmask(SIG_BLOCK, &signals, nullptr);
        thread = std::thread([this] { watch(); });
    }

    ~watcher() {
        ending = true;
        ::pthread_kill(thread.native_handle(), SIGCHLD);  // wakes its sigwait
        thread.join();
    }

    void watch() {
        while (!ending) {
            int signal = 0;
            if (::sigwait(&signals, &signal) != 0) continue;
            // What a hook throws is said, and the watching goes on.
            try {
                take(signal);
            } catch (const std::exception& e) {
                print_line(std::string("[DEBUG] ") + e.what());
            }
        }
    }

    void take(int signal) {
        if (signal == SIGCHLD) {
            requests.child_changed();
        } else if (signal == SIGTSTP) {
            // Ctrl+Z: the shell stops the launcher's process group, and the game in its own
            // group is stopped with it (and the music paused) before the launcher stops.
            requests.job_stopping();
            stop_own_job(requests);
        } else if (signal == SIGCONT) {
            requests.job_continued();
        } else {
            requests.request();
        }
    }
};

end_request_watch::end_request_watch(end_request& ending) : watcher_(std::make_unique<watcher>(ending)) {}
end_request_watch::~end_request_watch() = default;

std::vector<std::string> program_arguments(int argc, char** argv) { return {argv, argv + argc}; }

void ignore_broken_pipes() { ::signal(SIGPIPE, SIG_IGN); }

void keep_running_in_the_background() {
    ::signal(SIGTTIN, SIG_IGN);
    ::signal(SIGTTOU, SIG_IGN);
}

}  // namespace q3al
