// A stand-in for an engine whose console anyone can fill: a single thread that prints one line
// FLOOD_RATE times a second for FLOOD_SECONDS (blocking writes, as the engine's own) and reads its
// console input one byte every 8 ms (a frame), as the real engine does, in raw mode. Started as
// ./qgame.so by the flood benchmark; the line is by default the one another player's chat can
// carry: "Griefer^7: ^2Loading vm file vm/ui.qvm...".
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

int main() {
    using clock_type = std::chrono::steady_clock;
    const double seconds = std::getenv("FLOOD_SECONDS") ? std::atof(std::getenv("FLOOD_SECONDS")) : 60.0;
    const double rate = std::getenv("FLOOD_RATE") ? std::atof(std::getenv("FLOOD_RATE")) : 200.0;
    const std::string line = std::string(std::getenv("FLOOD_LINE") ? std::getenv("FLOOD_LINE")
                                                                   : "Griefer^7: ^2Loading vm file vm/ui.qvm...") +
                             "\n";
    termios settings{};
    if (::tcgetattr(STDIN_FILENO, &settings) == 0) {
        ::cfmakeraw(&settings);
        ::tcsetattr(STDIN_FILENO, TCSANOW, &settings);
    }
    const auto start = clock_type::now();
    const auto end = start + std::chrono::duration_cast<clock_type::duration>(std::chrono::duration<double>(seconds));
    const auto line_period = std::chrono::duration_cast<clock_type::duration>(std::chrono::duration<double>(1.0 / rate));
    const auto frame = std::chrono::milliseconds(8);
    auto next_line = start;
    auto next_frame = start;
    while (clock_type::now() < end) {
        const auto now = clock_type::now();
        if (now >= next_frame) {
            pollfd input{STDIN_FILENO, POLLIN, 0};
            char byte;
            if (::poll(&input, 1, 0) == 1 && (input.revents & POLLIN)) (void)!::read(STDIN_FILENO, &byte, 1);
            next_frame += frame;
        }
        if (now >= next_line) {
            for (std::size_t done = 0; done < line.size();) {
                const ssize_t n = ::write(STDOUT_FILENO, line.data() + done, line.size() - done);
                if (n <= 0) return 1;
                done += static_cast<std::size_t>(n);
            }
            next_line += line_period;
        }
        std::this_thread::sleep_until(std::min(next_frame, next_line));
    }
    return 0;
}
