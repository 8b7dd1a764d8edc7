// The game on a pseudo-terminal: the engine sees a terminal, so it prints its console there and
// reads commands from it.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <system_error>
#include <utility>

#include "launcher/command_queue.h"
#include "launcher/game_channel.h"
#include "launcher/platform.h"
#include "state/diagnostics.h"
#include "state/launcher_state.h"

extern char** environ;

namespace q3al {

namespace {

[[noreturn]] void throw_errno(int error, const char* what) {
    throw std::system_error(error, std::generic_category(), what);
}

// Closes a descriptor when it goes out of scope, unless released.
class fd_guard {
public:
    explicit fd_guard(int fd) : fd_(fd) {}
    ~fd_guard() {
        if (fd_ >= 0) ::close(fd_);
    }
    fd_guard(const fd_guard&) = delete;
    fd_guard& operator=(const fd_guard&) = delete;
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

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

class posix_game final : public game_child, public std::enable_shared_from_this<posix_game> {
public:
    posix_game(pid_t pid, int master) : pid_(pid), master_(master) {}

    // The last owner is gone, so neither the reader nor the writer uses the descriptor any more
    // (while they run they hold the game themselves).
    ~posix_game() override {
        if (reader_.joinable()) reader_.detach();
        if (writer_thread_.joinable()) writer_thread_.detach();
        ::close(master_);
    }

    void start_threads(const console_echo& echo, line_handler handler) {
        reader_ = std::thread([self = shared_from_this(), echo, handler = std::move(handler)] {
            self->monitor_game_pty(echo, handler);
            self->reader_end_.mark();
        });
        writer_thread_ = std::thread([self = shared_from_this()] {
            self->writer_.run([&self](const queued_text& text) { self->write_whole(text); });
            self->writer_end_.mark();
        });
    }

    void write_command(std::string_view cmd) override { writer_.send(cmd); }

    // The launcher's terminal is the game's console: what the player types there goes to the
    // game as it is, a line at a time (the terminal hands over whole lines), through the writer
    // like every command.
    void start_forwarding_typed_lines() {
        std::thread([self = shared_from_this()] {
            char buffer[1024];
            for (;;) {
                const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) return;
                if (!self->writer_.send_typed(std::string_view(buffer, static_cast<std::size_t>(n)))) return;
            }
        }).detach();
    }

    bool has_exited() override {
        std::lock_guard hold(wait_mutex_);
        if (reaped_) return true;
        int status = 0;
        const pid_t result = ::waitpid(pid_, &status, WNOHANG);
        if (result == pid_ || (result < 0 && errno == ECHILD)) reaped_ = true;
        return reaped_;
    }

    // The watcher thread reports every SIGCHLD, so the wait needs no polling.
    bool wait_for_exit_or_interrupt() override {
        return the_state().ending.wait([this] { return has_exited(); });
    }

    // The game leads a process group of its own, so a wrapper script that runs the engine without
    // exec is asked to end together with the engine.
    bool terminate() override { return ::kill(-pid_, SIGTERM) == 0; }

    void kill() override { ::kill(-pid_, SIGKILL); }

    // Until the game and everything left in its process group have ended.
    bool wait_for_exit(double seconds) override {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!has_exited() || group_alive()) {
            if (std::chrono::steady_clock::now() >= deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }

    int master_fd() const override { return master_; }

    bool group_alive() const { return ::kill(-pid_, 0) == 0 || errno == EPERM; }

    void stop_commands() override { writer_.close(); }

    bool finish_reading(double seconds) override {
        const bool reader_ended = reader_end_.wait_for(seconds);
        join_or_detach(reader_, reader_ended);
        // The writer ends once the commands have stopped, unless it is still in a write.
        join_or_detach(writer_thread_, writer_end_.wait_for(WRITER_WAIT_SECONDS));
        return reader_ended;
    }

private:
    // The console reader: blocking reads of at most 1024 bytes, framed into lines. Output read
    // after shutdown has begun is not handled any more.
    void monitor_game_pty(const console_echo& echo, const line_handler& handler) {
        console_reader reader(&dialect_, echo, handler, shared_from_this());
        char buffer[1024];
        while (!the_state().stop_flag) {
            const ssize_t n = ::read(master_, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            // EIO once the child has closed the terminal; 0 would be the end of the stream.
            if (n <= 0 || the_state().stop_flag) break;
            reader.take(std::string_view(buffer, static_cast<std::size_t>(n)));
        }
    }

    // The writer thread's write of one text: blocking, as long as the game takes to read it; the
    // writer is the only thread that ever waits on the game's input. A command is written in the
    // console's dialect with its line end, typed text as it was typed.
    void write_whole(const queued_text& queued) {
        std::string text = queued.typed ? queued.text : dialect_.command_text(queued.text) + '\n';
        std::size_t done = 0;
        while (done < text.size()) {
            const ssize_t n = ::write(master_, text.data() + done, text.size() - done);
            if (n < 0) {
                if (errno == EINTR) continue;
                throw_errno(errno, "write");
            }
            done += static_cast<std::size_t>(n);
        }
    }

    const pid_t pid_;
    const int master_;
    std::mutex wait_mutex_;
    bool reaped_ = false;
    console_dialect dialect_;
    command_writer writer_;
    std::thread reader_;
    end_notice reader_end_;
    std::thread writer_thread_;
    end_notice writer_end_;
};

}  // namespace

std::shared_ptr<game_child> start_game(const std::string& executable,
                                       const std::vector<std::string>& game_args,
                                       const std::vector<std::string>& launcher_argv, line_handler handler) {
    fd_guard master(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (master.get() < 0) throw_errno(errno, "posix_openpt");
    if (::grantpt(master.get()) != 0) throw_errno(errno, "grantpt");
    if (::unlockpt(master.get()) != 0) throw_errno(errno, "unlockpt");
    char terminal_name[256];
    if (const int error = ::ptsname_r(master.get(), terminal_name, sizeof terminal_name); error != 0) {
        throw_errno(error, "ptsname_r");
    }
    // O_NOCTTY: the terminal is only the child's standard streams, never the controlling terminal
    // of anyone.
    fd_guard terminal(::open(terminal_name, O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (terminal.get() < 0) throw_errno(errno, "open pseudo-terminal");

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (int stream = 0; stream <= 2; ++stream) posix_spawn_file_actions_adddup2(&actions, terminal.get(), stream);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);

    // The launcher ignores SIGPIPE and blocks the signals its watcher thread takes; the game gets
    // the default behaviour and an empty signal mask back. It runs in a process group of its own
    // (in the launcher's session): a Ctrl+C typed at the launcher's terminal reaches only the
    // launcher, which then asks the game to end once, and the launcher's signals reach everything
    // the game has started in its group.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    sigset_t nothing_blocked;
    sigemptyset(&nothing_blocked);
    posix_spawnattr_setsigmask(&attributes, &nothing_blocked);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);

    std::vector<std::string> args = game_command_line(executable, game_args);
    std::vector<std::string> env = child_environment();
    std::vector<char*> argv = c_vector(args);
    std::vector<char*> envp = c_vector(env);

    // posix_spawn reports a failed exec (missing or not executable) as its result.
    pid_t pid = 0;
    const int error = ::posix_spawn(&pid, executable.c_str(), &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (error != 0) throw_errno(error, executable.c_str());

    auto game = std::make_shared<posix_game>(pid, master.release());
    game->start_threads(echo_requested(launcher_argv, SWITCHES_IGNORE_CASE), std::move(handler));
    if (::isatty(STDIN_FILENO)) game->start_forwarding_typed_lines();
    return game;
}

}  // namespace q3al
