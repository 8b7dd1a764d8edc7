/*
 * Runs shell commands through popen, and with them starts a D-Bus daemon that forks into the
 * background. The constructor takes the daemon's address and process ID from the command's output;
 * stop and the destructor signal that process directly.
 */
#include "harness/private_bus.h"

#include <signal.h>
#include <sys/wait.h>

#include <cstdio>

namespace q3al::test {

command_result run(const std::string& command) {
    command_result result;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return result;
    char buffer[512];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        result.output.append(buffer, got);
    const int status = ::pclose(pipe);
    result.ok = status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    while (!result.output.empty() &&
           (result.output.back() == '\n' || result.output.back() == '\r')) {
        result.output.pop_back();
    }
    return result;
}

bool have_program(const std::string& name) {
    return run("command -v " + name + " >/dev/null 2>&1").ok;
}

std::string quoted(const std::string& text) {
    std::string out = "'";
    // A quote closes the string, adds an escaped quote and opens the string again: it's becomes
    // 'it'\''s'.
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

private_bus::private_bus() {
    const command_result started =
        run("dbus-daemon --session --fork --print-address=1 --print-pid=1");
    // run trims only the end, so the newline between the address and the process ID is still there
    // to split at.
    const std::size_t line_end = started.output.find('\n');
    if (!started.ok || line_end == std::string::npos) return;
    address_ = started.output.substr(0, line_end);
    pid_ = static_cast<pid_t>(std::stol(started.output.substr(line_end + 1)));
}

private_bus::~private_bus() {
    // Without a started daemon pid_ is -1, which kill would take as every process it may signal.
    // SIGCONT goes first because a stopped process acts on SIGTERM only once it continues.
    if (pid_ <= 0) return;
    ::kill(pid_, SIGCONT);
    ::kill(pid_, SIGTERM);
}

void private_bus::stop() const {
    if (pid_ > 0) ::kill(pid_, SIGSTOP);
}

}  // namespace q3al::test
