// The launcher's diagnostic lines as a test sees them: standard output goes into a file of the
// test's while the object lives.
#pragma once

#include <filesystem>
#include <string>

namespace q3al::test {

class captured_output {
public:
    captured_output();
    ~captured_output();
    captured_output(const captured_output&) = delete;
    captured_output& operator=(const captured_output&) = delete;

    // What was printed so far, once the output buffer has written it.
    std::string text();
    void clear();
    bool wait_for(const std::string& text, double seconds = 10.0);

private:
    std::filesystem::path path_;
    int saved_ = -1;
    int file_ = -1;
};

}  // namespace q3al::test
