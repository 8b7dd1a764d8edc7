#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "state/launcher_state.h"
#include "support/recording_game.h"

namespace q3al::test {

// Starts each test from the initial state, with a recording game as the child and the diagnostic
// lines captured; waits for the test's delayed tasks before the next test begins.
class fresh_state : public testing::Test {
protected:
    fresh_state();
    ~fresh_state() override;

    launcher_state& state() { return the_state(); }
    std::string output();
    void clear_output();
    bool wait_for_output(const std::string& text, double seconds = 5.0);

    std::shared_ptr<recording_game> game = std::make_shared<recording_game>();

private:
    std::FILE* capture_;
};

}  // namespace q3al::test
