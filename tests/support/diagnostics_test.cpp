// The output buffer: printing never waits on a terminal that does not read.
#include <gtest/gtest.h>

#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "support/diagnostics.h"

namespace q3al {
namespace {

// Standard output is a pipe nobody reads: the writer is soon stuck in a write, and every print
// after that must still return at once; what overflows the buffer is dropped, and once the
// pipe is read again one line says how many lines were, with no further line printed.
TEST(Diagnostics, APrintNeverWaitsOnAnOutputThatIsNotRead) {
    int pipe_ends[2];
    ASSERT_EQ(::pipe(pipe_ends), 0);
    const int saved = ::dup(STDOUT_FILENO);
    ::dup2(pipe_ends[1], STDOUT_FILENO);

    const std::string line(1000, 'x');
    for (int i = 0; i < 6000; ++i) print_line(line);  // 6 MB: far more than a pipe and the buffer hold
    EXPECT_FALSE(flush_diagnostics(0.2));              // the writer is stuck

    const std::string notice = " of the launcher's own lines were dropped.\n";
    std::string read_back;
    std::thread reader([&] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        char buffer[65536];
        while (read_back.find(notice) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
            pollfd in{pipe_ends[0], POLLIN, 0};
            if (::poll(&in, 1, 100) != 1) continue;
            const ssize_t n = ::read(pipe_ends[0], buffer, sizeof buffer);
            if (n <= 0) return;
            read_back.append(buffer, static_cast<std::size_t>(n));
        }
    });
    // A flush that begins before the reader has taken anything finds the output stalled, and says so
    // at once; once the reader takes output, one waits until everything is written.
    bool flushed = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!flushed && std::chrono::steady_clock::now() < deadline) flushed = flush_diagnostics(10.0);
    EXPECT_TRUE(flushed);
    reader.join();
    ::dup2(saved, STDOUT_FILENO);
    ::close(saved);
    ::close(pipe_ends[0]);
    ::close(pipe_ends[1]);

    EXPECT_NE(read_back.find("[DEBUG] The terminal did not take all output: 0 echoed console lines and "),
              std::string::npos);
    EXPECT_TRUE(read_back.ends_with(notice));
    EXPECT_LT(read_back.size(), 1000u * 6000u);
}

}  // namespace
}  // namespace q3al
