// The launcher's terminal, shared with the shell it was started from. Job control decides who owns
// the terminal: the launcher reads it only while its process group is the terminal's foreground
// group, so that a launcher started with "&" leaves the shell's input alone and takes it up again
// after "fg". The launcher ignores SIGTTIN, so a read that loses the race against "bg" fails with
// EIO instead of stopping it.
//
// Nothing tells a job that runs in the background that it has been given the terminal: bash's
// "fg" sends SIGCONT only to a stopped job. But what the launcher reads is typed text, and typing
// wakes a poll on the terminal in the background as well: so it sleeps there on the terminal too,
// and looks whether the terminal is its own only when something was typed.
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>

#include "console/process.h"
#include "console/unique_fd_posix.h"

namespace q3al {

namespace {

// Text typed in the background is the shell's, or its foreground program's, which may leave it
// unread for long: the launcher then waits this long before it watches the terminal again, instead
// of waking at once for the same text again and again. In the foreground it waits for the terminal
// alone: a move to the background ("bg" after Ctrl+Z) is seen at the next thing typed at the
// shell.
constexpr int SHELL_TEXT_WAIT_MS = 1000;
// A partial line longer than this is no command the engine would take (its console line holds a
// few hundred characters); it is dropped rather than kept growing.
constexpr std::size_t MAX_PARTIAL_LINE = 16 * 1024;

bool in_foreground() { return ::tcgetpgrp(STDIN_FILENO) == ::getpgrp(); }

class terminal_input final : public typed_input {
  public:
    terminal_input(int terminal, int wake_read, int wake_write)
        : terminal_(terminal), wake_read_(wake_read), wake_write_(wake_write) {}

    // Only whole lines go on: the game's console keeps a line until its line end, so a partial
    // line handed on (typed text ended with Ctrl+D, which passes it on without a line end) would
    // have the launcher's next command joined to it. It waits here for the rest of its line, and
    // is dropped when the input ends.
    bool read(std::string& text) override {
        for (;;) {
            if (!read_some()) {
                partial_.clear();
                return false;
            }
            const std::size_t end = partial_.rfind('\n');
            if (end == std::string::npos) {
                if (partial_.size() > MAX_PARTIAL_LINE) {
                    partial_.clear();
                    overlong_ = true;
                }
                continue;
            }
            // The rest of an overlong line goes with it, up to its line end.
            const std::size_t from = overlong_ ? partial_.find('\n') + 1 : 0;
            overlong_ = false;
            text = partial_.substr(from, end + 1 - from);
            partial_.erase(0, end + 1);
            if (!text.empty()) return true;
        }
    }

    void stop() override {
        stopped_ = true;
        const char wake = 0;
        while (::write(wake_write_.get(), &wake, 1) < 0 && errno == EINTR) {
        }
    }

  private:
    // Appends what the terminal hands over next to the partial line; false once the input ends.
    bool read_some() {
        char buffer[1024];
        bool shell_text = false;  // text typed in the background waits for the shell
        for (;;) {
            pollfd watched[2] = {{wake_read_.get(), POLLIN, 0}, {terminal_.get(), POLLIN, 0}};
            const int ready =
                ::poll(watched, shell_text ? 1 : 2, shell_text ? SHELL_TEXT_WAIT_MS : -1);
            if (ready < 0 && errno != EINTR) return false;
            if (stopped_ || watched[0].revents != 0) return false;
            shell_text = false;
            if (ready <= 0 || watched[1].revents == 0) continue;
            if ((watched[1].revents & POLLNVAL) != 0) return false;
            if (!in_foreground()) {
                // A terminal that has hung up has nothing more to give.
                if ((watched[1].revents & (POLLIN | POLLHUP)) == POLLHUP) return false;
                shell_text = true;
                continue;
            }
            // Something was there to read, but the shell may have taken it meanwhile (around a
            // Ctrl+Z and "fg"): the launcher's own descriptor of the terminal does not wait.
            const ssize_t n = ::read(terminal_.get(), buffer, sizeof buffer);
            if (n > 0) {
                partial_.append(buffer, static_cast<std::size_t>(n));
                return true;
            }
            // A read of nothing is the player's Ctrl+D, which ends no session: the next line goes
            // to the game as well. A terminal that has hung up has nothing more to give.
            if (n == 0) {
                if ((watched[1].revents & POLLHUP) != 0) return false;
                continue;
            }
            if (errno == EINTR || errno == EAGAIN) continue;
            if (errno == EIO && !in_foreground()) continue;
            return false;
        }
    }

    const unique_fd terminal_;  // the terminal opened anew, non-blocking: descriptor 0 is the shell's too
    const unique_fd wake_read_;
    const unique_fd wake_write_;
    std::atomic<bool> stopped_{false};
    std::string partial_;    // typed text after the last whole line
    bool overlong_ = false;  // the line under way was too long, and is being dropped
};

}  // namespace

std::unique_ptr<typed_input> open_typed_input() {
    // A description of its own, so that it can be non-blocking without changing the shell's.
    const char* name = ::ttyname(STDIN_FILENO);
    if (name == nullptr) return nullptr;
    unique_fd terminal(::open(name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (terminal.get() < 0) return nullptr;
    int wake[2] = {-1, -1};
    // Non-blocking, so that waking never waits; one byte wakes every later read as well.
    if (::pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) return nullptr;
    return std::make_unique<terminal_input>(terminal.release(), wake[0], wake[1]);
}

}  // namespace q3al
