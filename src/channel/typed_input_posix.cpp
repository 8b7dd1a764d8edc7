// The launcher's terminal, shared with the shell it was started from. Job control decides who owns
// the terminal: the launcher reads it only while its process group is the terminal's foreground
// group, so that a launcher started with "&" leaves the shell's input alone and takes it up again
// after "fg". The launcher ignores SIGTTIN, so a read that loses the race against "bg" fails with
// EIO instead of stopping it.
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "channel/process.h"
#include "channel/unique_fd_posix.h"

namespace q3al {

namespace {

// How often a launcher in the background looks whether it is in the foreground again; the
// terminal tells nobody when that changes.
constexpr int FOREGROUND_CHECK_MS = 250;

bool in_foreground() { return ::tcgetpgrp(STDIN_FILENO) == ::getpgrp(); }

class terminal_input final : public typed_input {
  public:
    terminal_input(int wake_read, int wake_write)
        : wake_read_(wake_read), wake_write_(wake_write) {}

    bool read(std::string& text) override {
        char buffer[1024];
        for (;;) {
            const bool foreground = in_foreground();
            pollfd watched[2] = {{wake_read_.get(), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
            const int ready = ::poll(watched, foreground ? 2 : 1, FOREGROUND_CHECK_MS);
            if (ready < 0 && errno != EINTR) return false;
            if (stopped_ || watched[0].revents != 0) return false;
            if (ready <= 0 || !foreground || watched[1].revents == 0) continue;
            if ((watched[1].revents & POLLNVAL) != 0) return false;
            // Something is there to read (a whole line, as the terminal hands them over), so the
            // read does not wait; descriptor 0 is shared with the shell and stays blocking.
            const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
            if (n > 0) {
                text.assign(buffer, static_cast<std::size_t>(n));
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

    void stop() override {
        stopped_ = true;
        const char wake = 0;
        while (::write(wake_write_.get(), &wake, 1) < 0 && errno == EINTR) {
        }
    }

  private:
    const unique_fd wake_read_;
    const unique_fd wake_write_;
    std::atomic<bool> stopped_{false};
};

}  // namespace

std::unique_ptr<typed_input> open_typed_input() {
    int wake[2] = {-1, -1};
    // Non-blocking, so that waking never waits; one byte wakes every later read as well.
    if (::pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) return nullptr;
    return std::make_unique<terminal_input>(wake[0], wake[1]);
}

}  // namespace q3al
