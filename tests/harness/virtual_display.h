#pragma once

#include <sys/types.h>

#include <string>

namespace q3al::test {

// A virtual X server (Xvfb) of the test's own; `name()` is the value for DISPLAY, empty when no
// server could be started.
class virtual_display {
public:
    virtual_display();
    ~virtual_display();
    virtual_display(const virtual_display&) = delete;
    virtual_display& operator=(const virtual_display&) = delete;

    // Whether Xvfb and xdotool are there at all.
    static bool installed();

    const std::string& name() const { return name_; }
    // Runs xdotool with these arguments on this display; returns its standard output.
    std::string xdotool(const std::string& arguments) const;

private:
    void start(int number);

    pid_t pid_ = -1;
    std::string name_;
};

}  // namespace q3al::test
