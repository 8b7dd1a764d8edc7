/*
 * Points standard output at a file of its own while an object lives, so that a test can read,
 * search or empty what was printed. The diagnostics and then stdout are flushed before every
 * switch, read or emptying, so that pending lines land on the right side of it. The destructor
 * puts the saved descriptor back and, after a failure, prints the captured text there.
 */
#include "harness/captured_output.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

#include "harness/wait.h"
#include "support/diagnostics.h"

namespace q3al::test {

captured_output::captured_output() {
    static int made = 0;
    path_ = std::filesystem::temp_directory_path() /
            ("q3al-output-" + std::to_string(::getpid()) + "-" + std::to_string(++made) + ".txt");
    file_ = ::open(path_.string().c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    flush_diagnostics(5.0);
    std::fflush(stdout);
    saved_ = ::dup(STDOUT_FILENO);
    ::dup2(file_, STDOUT_FILENO);
}

captured_output::~captured_output() {
    flush_diagnostics(5.0);
    std::fflush(stdout);
    ::dup2(saved_, STDOUT_FILENO);
    ::close(saved_);
    // A failure's own message was printed while the output was captured: without this, a failed
    // test would show no reason at all.
    if (::testing::Test::HasFailure()) {
        std::ifstream in(path_, std::ios::binary);
        std::printf("--- what the test printed while its output was captured ---\n%s\n---\n",
                    std::string(std::istreambuf_iterator<char>(in), {}).c_str());
        std::fflush(stdout);
    }
    ::close(file_);
    std::error_code error;
    std::filesystem::remove(path_, error);
}

std::string captured_output::text() {
    flush_diagnostics(5.0);
    std::fflush(stdout);
    std::ifstream in(path_, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    // Windows writes standard output in text mode: its line ends are CR LF.
    std::string text = content.str();
    // Erasing the CR leaves at on the LF, where the next search goes on: "a\r\nb" has at = 1 and
    // becomes "a\nb".
    for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at)) {
        text.erase(at, 1);
    }
    return text;
}

void captured_output::clear() {
    flush_diagnostics(5.0);
    std::fflush(stdout);
    // Standard output shares this descriptor's offset, which truncating leaves alone; without the
    // seek the next write would leave a gap of zero bytes before it.
    if (::ftruncate(file_, 0) == 0) ::lseek(file_, 0, SEEK_SET);
}

bool captured_output::wait_for(const std::string& wanted, double seconds) {
    return wait_until([&] { return text().find(wanted) != std::string::npos; }, seconds);
}

}  // namespace q3al::test
