/*
 * Runs the launcher as a child process in a test's game folder and lets the test type at it,
 * interrupt it and wait for its output or its end. The folder side talks to the game through
 * files: control lines are appended to one, and received lines, arguments and environment are read
 * from others. On the session side a reader thread gathers the child's output under a mutex and
 * wakes the waiting calls through a condition variable. The thread ends only at the end of the
 * output, so the child is reaped before the thread is joined.
 */
#include "harness/launcher_session.h"

#include "core/console_commands.h"

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "harness/wait.h"

namespace q3al::test {

namespace {

// Gives no empty part after a final separator: "a\n" is one part, "a\n\nb" is three, and an empty
// text none.
std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, separator)) parts.push_back(part);
    return parts;
}

}  // namespace

// Signal 0 only asks whether the process exists. One that has ended but is not yet reaped still
// does, so its state is read as well, and Z counts as gone.
bool process_gone(pid_t pid) {
    if (::kill(pid, 0) != 0) return true;
    std::string stat;
    try {
        stat = read_file("/proc/" + std::to_string(pid) + "/stat");
    } catch (const std::exception&) {
        return true;  // reaped while it was read: the read fails with "No such process"
    }
    // The name in parentheses may itself hold spaces and parentheses, so the last ')' is the one
    // to count from: in "42 (sim) Z 1" it is at 7 and the state at 9.
    const auto end_of_name = stat.rfind(')');
    return end_of_name != std::string::npos && end_of_name + 2 < stat.size() && stat[end_of_name + 2] == 'Z';
}

game_folder::game_folder(const std::string& engine, const std::string& engine_name) {
    std::filesystem::copy_file(engine, dir_ / engine_name);
    dir_.write("sim-control.txt", "");
}

// The session's constructor hands its child the same LOGNAME, or the same "tester" without one, so
// both sides arrive at one file name unless a test's options change it.
std::filesystem::path game_folder::lock_path() const {
    const char* user = std::getenv("LOGNAME");
    return lock_dir_ / (std::string("q3a_launcher.lock_") + (user ? user : "tester") + ".lock");
}

void game_folder::control(const std::string& lines) const {
    std::ofstream out(dir_ / "sim-control.txt", std::ios::app | std::ios::binary);
    out << lines;
    // Ends the last line, so that the next call's text starts on a line of its own.
    if (!lines.empty() && lines.back() != '\n') out << '\n';
}

std::vector<std::string> game_folder::received() const { return split(read_file(dir_ / "sim-received.txt"), '\n'); }

bool game_folder::has_received(const std::string& text) const { return count_received(text) > 0; }

int game_folder::count_received(const std::string& text) const {
    // The launcher types each text as one console line; only whole lines count, and a line still
    // coming does not.
    std::string all = read_file(dir_ / "sim-received.txt");
    // Cuts after the last line end: "one\ntw" becomes "one\n", and a text without any line end
    // becomes empty.
    all.erase(all.rfind('\n') == std::string::npos ? 0 : all.rfind('\n') + 1);
    const std::vector<std::string> lines = split(all, '\n');
    return static_cast<int>(std::count(lines.begin(), lines.end(), text));
}

bool game_folder::wait_for_received(const std::string& line, double seconds) const {
    return wait_until([&] { return has_received(line); }, seconds);
}

// Looks for one command among those split_commands finds in a line, where wait_for_received needs
// the whole line to be equal.
bool game_folder::wait_for_command(const std::string& command, double seconds) const {
    return wait_until(
        [&] {
            std::string all = read_file(dir_ / "sim-received.txt");
            all.erase(all.rfind('\n') == std::string::npos ? 0 : all.rfind('\n') + 1);
            for (const std::string& line : split(all, '\n')) {
                for (std::string_view part : split_commands(line)) {
                    if (part == command) return true;
                }
            }
            return false;
        },
        seconds);
}

bool game_folder::game_started(double seconds) const {
    return wait_until([&] { return std::filesystem::exists(dir_ / "sim-env.txt"); }, seconds);
}

pid_t game_folder::game_pid() const {
    std::string pid;
    // A missing key reads as an empty string, so the wait goes on until the pid line is there; -1
    // tells that it never came.
    wait_until([&] { return !(pid = game_env()["pid"]).empty(); });
    return pid.empty() ? -1 : std::stoi(pid);
}

std::vector<std::string> game_folder::game_args() const { return split(read_file(dir_ / "sim-args.txt"), '\n'); }

std::map<std::string, std::string> game_folder::game_env() const {
    std::map<std::string, std::string> values;
    for (const std::string& line : split(read_file(dir_ / "sim-env.txt"), '\n')) {
        // Only the first '=' divides: "A=b=c" gives A the value "b=c". Lines without one are
        // skipped.
        const auto equals = line.find('=');
        if (equals != std::string::npos) values[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return values;
}

// Takes the lock without waiting and throws if another holds it. O_CLOEXEC keeps the descriptor
// out of programs started meanwhile, which would otherwise hold the lock on after the destructor's
// close.
held_lock::held_lock(const game_folder& folder)
    : fd_(::open(folder.lock_path().c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
    if (fd_ < 0 || ::flock(fd_, LOCK_EX | LOCK_NB) != 0) throw std::runtime_error("cannot hold the lock");
    const std::string pid = std::to_string(::getpid());
    if (::write(fd_, pid.data(), pid.size()) != static_cast<ssize_t>(pid.size())) throw std::runtime_error("write");
}

held_lock::~held_lock() { ::close(fd_); }

launcher_session::launcher_session(const game_folder& folder, const std::vector<std::string>& args,
                                   const options& opts) {
    std::vector<std::string> argv = opts.program;
    if (argv.empty()) argv.push_back(Q3AL_LAUNCHER_PATH);
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> c_argv;
    // The pointers lead into argv's own strings, so argv must not change from here until the
    // child's execv.
    for (std::string& arg : argv) c_argv.push_back(arg.data());
    c_argv.push_back(nullptr);
    const std::string game_dir = folder.dir().str();
    const std::string lock_dir = folder.lock_dir().str();
    const std::string state_dir = folder.state_dir().str();

    int pipe_fds[2] = {-1, -1};
    if (!opts.output_on_terminal && ::pipe(pipe_fds) != 0) throw std::runtime_error("pipe");
    if (opts.output_on_terminal || opts.input_on_terminal) {
        struct winsize size {};
        size.ws_col = 200;
        size.ws_row = 50;
        pid_ = ::forkpty(&terminal_fd_, nullptr, nullptr, &size);
    } else {
        pid_ = ::fork();
    }
    // With only the input on a terminal, output comes through the pipe while terminal_fd_ stays
    // open for type().
    output_fd_ = opts.output_on_terminal ? terminal_fd_ : pipe_fds[0];
    if (pid_ < 0) throw std::runtime_error("fork");
    if (pid_ == 0) {
        if (!opts.output_on_terminal) {
            ::dup2(pipe_fds[1], STDOUT_FILENO);
            ::dup2(pipe_fds[1], STDERR_FILENO);
            ::close(pipe_fds[0]);
            ::close(pipe_fds[1]);
        }
        if (!opts.output_on_terminal && !opts.input_on_terminal) {
            const int null_in = ::open("/dev/null", O_RDONLY);
            ::dup2(null_in, STDIN_FILENO);
        }
        if (::chdir(game_dir.c_str()) != 0) ::_exit(127);
        // TEMP, the second place the lock is looked for, rather than TMPDIR: a ThreadSanitizer
        // build's runtime makes (and at once removes) a file of its own in TMPDIR at every start,
        // which would look like a lock taken and released.
        ::unsetenv("TMPDIR");
        ::setenv("TEMP", lock_dir.c_str(), 1);
        ::setenv("XDG_STATE_HOME", state_dir.c_str(), 1);
        ::setenv("LOGNAME", std::getenv("LOGNAME") ? std::getenv("LOGNAME") : "tester", 1);
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        // No session bus but the one a test gives: the desktop's own would see every test's player.
        ::setenv("DBUS_SESSION_BUS_ADDRESS", "", 1);
        // The lock goes where the test says, not to the user's runtime folder.
        ::unsetenv("XDG_RUNTIME_DIR");
        // Applied after the settings above, so a test can replace any of them; a name in both env
        // and unset ends up unset.
        for (const auto& [name, value] : opts.env) ::setenv(name.c_str(), value.c_str(), 1);
        for (const std::string& name : opts.unset) ::unsetenv(name.c_str());
        for (const auto& [stream, path] : opts.streams) {
            ::close(stream);
            // An empty path leaves the stream closed for the launcher.
            if (path.empty()) continue;
            const int fd = ::open(path.c_str(), stream == STDIN_FILENO ? O_RDONLY : O_WRONLY);
            // open() takes the lowest free number, which may be the stream just closed; it is then
            // in place already, and closing it would undo that.
            if (fd >= 0 && fd != stream) {
                ::dup2(fd, stream);
                ::close(fd);
            }
        }
        ::execv(c_argv[0], c_argv.data());
        ::_exit(127);
    }
    // While the parent held this end too, the reader would never see the end of the pipe, and
    // joining it would hang.
    if (!opts.output_on_terminal) ::close(pipe_fds[1]);
    reader_ = std::thread([this] { read_output(); });
}

launcher_session::~launcher_session() {
    if (!wait_exit(0.0)) {
        ::kill(pid_, SIGKILL);
        wait_exit(10.0);
    }
    // The descriptors are closed only after the join, as the thread reads from one of them until
    // it ends.
    if (reader_.joinable()) reader_.join();
    ::close(output_fd_);
    // With output on the terminal both names stand for one descriptor, which must be closed once.
    if (terminal_fd_ >= 0 && terminal_fd_ != output_fd_) ::close(terminal_fd_);
}

void launcher_session::read_output() {
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(output_fd_, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        // A pipe ends with 0, a terminal on Linux with the error EIO once its other side is
        // closed; both end the loop.
        if (n <= 0) break;
        std::lock_guard hold(mutex_);
        output_.append(buffer, static_cast<std::size_t>(n));
        changed_.notify_all();
    }
    std::lock_guard hold(mutex_);
    output_ended_ = true;
    changed_.notify_all();
}

std::string launcher_session::output() {
    std::lock_guard hold(mutex_);
    return output_;
}

std::vector<std::string> launcher_session::output_lines() {
    std::vector<std::string> lines;
    for (std::string line : split(output(), '\n')) {
        // A terminal turns each "\n" into "\r\n"; without this, lines would not compare equal to
        // what was printed.
        line.erase(std::remove(line.begin(), line.end(), '\r'), line.end());
        lines.push_back(line);
    }
    return lines;
}

bool launcher_session::wait_for_output(const std::string& text, double seconds) {
    std::unique_lock hold(mutex_);
    // The output only grows: each look goes over what came since the last, so that a launcher
    // printing thousands of lines is not outrun by the search.
    std::size_t from = 0;
    return changed_.wait_for(hold, std::chrono::duration<double>(seconds), [&] {
        if (output_.find(text, from) != std::string::npos) return true;
        // Steps back by one less than the text's length, so that a match split between two reads
        // is found: with 10 characters held and 3 wanted, the next look starts at 8.
        from = output_.size() >= text.size() ? output_.size() - text.size() + 1 : 0;
        return false;
    });
}

int launcher_session::count_output(const std::string& text) {
    const std::string all = output();
    int count = 0;
    // Goes on behind each match, so overlapping ones are not counted: "aa" is in "aaaa" twice.
    for (std::size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + text.size())) ++count;
    return count;
}

// Needs a session with its input or output on a terminal, as only then is one opened.
void launcher_session::type(const std::string& text) {
    if (::write(terminal_fd_, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
        throw std::runtime_error("typing at the launcher's terminal");
    }
}

void launcher_session::interrupt() { ::kill(pid_, SIGINT); }

// Gives the exit code, or 128 plus the signal's number, so SIGKILL (9) reads as 137; nothing if
// the child still runs when the time is up. The status is kept because waitpid hands it out only
// once.
std::optional<int> launcher_session::wait_exit(double seconds) {
    if (status_) return status_;
    const bool done = wait_until(
        [&] {
            int status = 0;
            const pid_t result = ::waitpid(pid_, &status, WNOHANG);
            if (result == pid_) {
                status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                return true;
            }
            return false;
        },
        seconds);
    if (!done) return std::nullopt;
    // What the launcher printed just before it ended may still be on its way through the
    // terminal: it is all there once the reader has reached the end.
    std::unique_lock hold(mutex_);
    // The wait is bounded because a process the launcher left behind may still hold the output
    // open; the status is returned either way.
    changed_.wait_for(hold, std::chrono::seconds(5), [&] { return output_ended_; });
    return status_;
}

}  // namespace q3al::test
