// What a part of the launcher prints, kept for the test instead of reaching the terminal.
#pragma once

#include <algorithm>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "support/diagnostics.h"

namespace q3al::test {

struct recorded_output final : line_output {
    void print(std::string_view line) override {
        std::lock_guard hold(mutex);
        lines.emplace_back(line);
    }
    int count(const std::string& line) {
        std::lock_guard hold(mutex);
        return static_cast<int>(std::count(lines.begin(), lines.end(), line));
    }
    std::vector<std::string> all() {
        std::lock_guard hold(mutex);
        return lines;
    }

    std::mutex mutex;
    std::vector<std::string> lines;
};

}  // namespace q3al::test
