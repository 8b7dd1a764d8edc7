// A session bus of the test's own (dbus-daemon), and the desktop's command-line tools run on it.
#pragma once

#include <sys/types.h>

#include <string>

namespace q3al::test {

// A command's standard output (its last line ends trimmed) and whether it ended with status 0.
struct command_result {
    bool ok = false;
    std::string output;
};
command_result run(const std::string& command);
bool have_program(const std::string& name);
// `text` quoted for the shell.
std::string quoted(const std::string& text);

// Started with the object and ended with it; the address is empty when the daemon did not start.
class private_bus {
  public:
    private_bus();
    ~private_bus();
    private_bus(const private_bus&) = delete;
    private_bus& operator=(const private_bus&) = delete;

    const std::string& address() const { return address_; }
    // The daemon stops answering (SIGSTOP): connections are still taken, and then nothing
    // happens. It is continued and ended with the object.
    void stop() const;

  private:
    std::string address_;
    pid_t pid_ = -1;
};

}  // namespace q3al::test
