#include "harness/virtual_display.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace q3al::test {

virtual_display::virtual_display() {
    // Servers started at the same moment by tests running side by side can pick the same display
    // number, and then all but one give up: try again.
    // A display number of this process's own, so that test programs running side by side never
    // reach for the same one; the next one when it is taken all the same.
    for (int attempt = 0; attempt < 10 && name_.empty(); ++attempt) start(100 + (::getpid() * 10 + attempt) % 30000);
}

void virtual_display::start(int number) {
    int fds[2];
    if (::pipe(fds) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
        ::close(fds[0]);
        const std::string fd = std::to_string(fds[1]);
        // Xvfb writes the display number to the descriptor once it is ready, and nothing when it
        // cannot have that number.
        const std::string display = ":" + std::to_string(number);
        // -noreset: a server whose last client leaves resets itself, and a client that connects
        // meanwhile is turned away; here each check (xdotool's, the launcher's own) is such a client.
        ::execlp("Xvfb", "Xvfb", display.c_str(), "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24",
                 "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(fds[1]);
    // Xvfb writes the number and its line end in two writes, and dies of the second when the pipe
    // is already closed: read up to the line end.
    std::string written;
    bool whole = false;
    while (pid_ > 0 && !whole) {
        char c = 0;
        const ssize_t n = ::read(fds[0], &c, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        whole = c == '\n';
        if (!whole) written += c;
    }
    ::close(fds[0]);
    if (whole && !written.empty()) {
        name_ = ":" + std::to_string(std::atoi(written.c_str()));
        if (!xdotool("getdisplaygeometry").empty()) return;  // and it answers
        name_.clear();
    }
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
}

bool virtual_display::installed() {
    return std::system("command -v Xvfb >/dev/null 2>&1 && command -v xdotool >/dev/null 2>&1") == 0;
}

virtual_display::~virtual_display() {
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
}

std::string virtual_display::xdotool(const std::string& arguments) const {
    const std::string command = "DISPLAY=" + name_ + " timeout 20 xdotool " + arguments + " 2>/dev/null";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    std::string out;
    std::array<char, 256> buffer{};
    while (pipe && std::fgets(buffer.data(), buffer.size(), pipe.get()) != nullptr) out += buffer.data();
    return out;
}

}  // namespace q3al::test
