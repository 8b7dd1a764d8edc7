/*
 * Polls a condition every 5 ms against a steady clock, asking once more after the deadline so that
 * a late success still counts.
 */
#include "harness/wait.h"

#include <chrono>
#include <thread>

namespace q3al::test {

bool wait_until(const std::function<bool()>& condition, double seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) return condition();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

}  // namespace q3al::test
