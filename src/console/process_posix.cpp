// The game on a pseudo-terminal: the engine sees a terminal, so it prints its console there and
// reads commands from it.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include "console/end_request.h"
#include "console/exec_failure.h"
#include "console/game_channel.h"
#include "console/process.h"
#include "console/unique_fd_posix.h"

extern char** environ;

namespace q3al {

namespace {

[[noreturn]] void fail_to_start(int error) {
    throw game_start_error(std::generic_category().message(error));
}

// The child's environment: the launcher's own with TERM=xterm, so that the engine switches its
// console into the terminal mode that it draws with a prompt and erase sequences. Built as a copy
// instead of changing the launcher's environment, which other threads may be reading.
std::vector<std::string> child_environment() {
    std::vector<std::string> env;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        if (std::strncmp(*entry, "TERM=", 5) != 0) env.emplace_back(*entry);
    }
    env.emplace_back("TERM=xterm");
    return env;
}

std::vector<char*> c_vector(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (std::string& text : texts) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

class posix_process final : public child_process {
  public:
    posix_process(pid_t pid, int master, int terminal) : pid_(pid), master_(master), terminal_(terminal) {}

    bool on_terminal() const override { return true; }

    std::size_t read(char* buffer, std::size_t size) override {
        for (;;) {
            const ssize_t n = ::read(master_.get(), buffer, size);
            if (n < 0 && errno == EINTR) continue;
            // EIO once the child has closed the terminal; 0 would be the end of the stream.
            return n > 0 ? static_cast<std::size_t>(n) : 0;
        }
    }

    void write(std::string_view bytes) override {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(master_.get(), bytes.data() + done, bytes.size() - done);
            if (n < 0) {
                if (errno == EINTR) continue;
                throw std::system_error(errno, std::generic_category(), "write");
            }
            done += static_cast<std::size_t>(n);
        }
    }

    // A write the game does not read ends with EIO once the game's group has closed the terminal.
    void cancel_write() override {}

    // The input queue of the terminal's side the game reads. Bytes just written to the master are
    // counted there a fraction of a millisecond later, which the writer allows for.
    std::optional<std::size_t> unread_input() override {
        std::lock_guard hold(terminal_mutex_);
        int unread = 0;
        if (terminal_.get() < 0 || ::ioctl(terminal_.get(), FIONREAD, &unread) != 0) return std::nullopt;
        return static_cast<std::size_t>(unread);
    }

    // The launcher's watcher thread reports every SIGCHLD, so the wait needs no polling.
    bool wait_for_exit_or_interrupt(end_request& ending) override {
        return ending.wait([this] { return has_exited(); });
    }

    // Until the game and everything left in its process group have ended.
    bool wait_for_exit(double seconds) override {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!has_exited() || group_alive()) {
            if (std::chrono::steady_clock::now() >= deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }

    bool wait_for_engine_exit(double seconds) override {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!has_exited()) {
            if (std::chrono::steady_clock::now() >= deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }

    // As the system hangs up on the foreground group of a terminal that closes: SIGHUP, and
    // SIGCONT so that a stopped process sees it. A helper that ignores the hangup (started with
    // nohup) was meant to outlive the terminal, and is left running.
    void hang_up() override {
        ::kill(-pid_, SIGHUP);
        ::kill(-pid_, SIGCONT);
    }

    // The game leads a process group of its own, so a wrapper script that runs the engine without
    // exec is asked to end together with the engine. A game stopped with the launcher's job is
    // continued, or it would not see the request.
    bool terminate() override {
        const bool asked = ::kill(-pid_, SIGTERM) == 0;
        continue_with_job();
        return asked;
    }

    // The terminal's Ctrl+Z reaches only the launcher's own process group, the foreground job of
    // its shell; the game's group is stopped and continued with it.
    void stop_with_job() override {
        std::lock_guard hold(wait_mutex_);
        if (reaped_locked() || stopped_ || stopped_for_job_) return;
        stopped_for_job_ = ::kill(-pid_, SIGSTOP) == 0;
    }

    void continue_with_job() override {
        std::lock_guard hold(wait_mutex_);
        if (!std::exchange(stopped_for_job_, false) || reaped_locked()) return;
        ::kill(-pid_, SIGCONT);
    }

    void kill() override { ::kill(-pid_, SIGKILL); }

    void follow_stops(std::function<void(bool stopped)> notice) override {
        std::lock_guard hold(wait_mutex_);
        stop_notice_ = std::move(notice);
    }

  private:
    // Whether the child has ended (and has been reaped).
    bool has_exited() {
        std::lock_guard hold(wait_mutex_);
        return reaped_locked();
    }

    // Also follows whether the game is stopped: a stop the launcher did not make is not the
    // launcher's to undo.
    bool reaped_locked() {
        while (!reaped_) {
            int status = 0;
            const pid_t result = ::waitpid(pid_, &status, WNOHANG | WUNTRACED | WCONTINUED);
            if (result < 0 && errno == EINTR) continue;
            if (result == 0) break;
            if (result < 0 || WIFEXITED(status) || WIFSIGNALED(status)) {
                reaped_ = true;  // ECHILD: reaped already
                // The launcher's own hold on the terminal goes with the game, so that the reader
                // sees the console end once everything the game started has closed it too.
                std::lock_guard terminal_hold(terminal_mutex_);
                terminal_.reset();
            } else if (WIFSTOPPED(status)) {
                if (!std::exchange(stopped_, true) && stop_notice_) stop_notice_(true);
            } else if (WIFCONTINUED(status)) {
                if (std::exchange(stopped_, false) && stop_notice_) stop_notice_(false);
            }
        }
        return reaped_;
    }

    bool group_alive() const { return ::kill(-pid_, 0) == 0 || errno == EPERM; }

    const pid_t pid_;
    const unique_fd master_;
    // The launcher keeps the game's side of the terminal open while the game runs, to see how much
    // of what it typed the game has read.
    std::mutex terminal_mutex_;
    unique_fd terminal_;
    std::mutex wait_mutex_;
    bool reaped_ = false;
    bool stopped_ = false;          // the game's own state, as waitpid last reported it
    bool stopped_for_job_ = false;  // stopped by the launcher, with its job
    std::function<void(bool stopped)> stop_notice_;
};

// Frees the spawn attributes and file actions on every way out.
struct spawn_setup {
    spawn_setup() {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attributes);
    }
    ~spawn_setup() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
    spawn_setup(const spawn_setup&) = delete;
    spawn_setup& operator=(const spawn_setup&) = delete;

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
};

}  // namespace

std::unique_ptr<child_process> spawn_game(const std::vector<std::string>& args,
                                          const follow_elsewhere&, line_output&) {
    unique_fd master(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (master.get() < 0) fail_to_start(errno);
    if (::grantpt(master.get()) != 0 || ::unlockpt(master.get()) != 0) fail_to_start(errno);
    char terminal_name[256];
    if (const int error = ::ptsname_r(master.get(), terminal_name, sizeof terminal_name)) {
        fail_to_start(error);
    }
    // O_NOCTTY: the terminal is only the child's standard streams, never the controlling terminal
    // of anyone.
    unique_fd terminal(::open(terminal_name, O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (terminal.get() < 0) fail_to_start(errno);

    spawn_setup setup;
    for (int stream = 0; stream <= 2; ++stream) {
        posix_spawn_file_actions_adddup2(&setup.actions, terminal.get(), stream);
    }
    posix_spawn_file_actions_addclosefrom_np(&setup.actions, 3);

    // The launcher ignores SIGPIPE, SIGTTIN and SIGTTOU and blocks the signals its watcher thread
    // takes; the game gets the default behaviour and an empty signal mask back. It runs in a
    // process group of its own (in the launcher's session): a Ctrl+C typed at the launcher's
    // terminal reaches only the launcher, which then asks the game to end once, and the launcher's
    // signals reach everything the game has started in its group.
    sigset_t defaults;
    sigemptyset(&defaults);
    for (const int signal : {SIGPIPE, SIGTTIN, SIGTTOU}) sigaddset(&defaults, signal);
    posix_spawnattr_setsigdefault(&setup.attributes, &defaults);
    sigset_t nothing_blocked;
    sigemptyset(&nothing_blocked);
    posix_spawnattr_setsigmask(&setup.attributes, &nothing_blocked);
    posix_spawnattr_setpgroup(&setup.attributes, 0);
    posix_spawnattr_setflags(
        &setup.attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);

    std::vector<std::string> arguments = args;
    std::vector<std::string> env = child_environment();
    std::vector<char*> argv = c_vector(arguments);
    std::vector<char*> envp = c_vector(env);

    // posix_spawn reports a failed exec as its result. A program whose interpreter is missing
    // fails as if it were missing itself, so its first bytes are asked what it needs.
    pid_t pid = 0;
    const int error = ::posix_spawn(&pid, args.front().c_str(), &setup.actions, &setup.attributes,
                                    argv.data(), envp.data());
    if (error == ENOENT) {
        if (const auto missing = missing_interpreter_of(args.front()))
            throw game_start_error(*missing);
    }
    if (error != 0) fail_to_start(error);
    return std::make_unique<posix_process>(pid, master.release(), terminal.release());
}

}  // namespace q3al
