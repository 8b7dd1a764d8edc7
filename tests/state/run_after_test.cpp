/*
 * Tests delayed tasks and the stop flag on the process-wide launcher state. Work runs on other
 * threads through closures that hold the test's locals by reference, so a test waits for idle
 * tasks or joins the thread before those locals go.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

#include "state/launcher_state.h"
#include "state/run_after.h"

namespace q3al {
namespace {

using clock_type = std::chrono::steady_clock;

TEST(RunAfter, RunsEachTaskOnceAfterItsDelayAndTheProcessCanWaitForThem) {
    std::atomic<int> runs{0};
    const auto start = clock_type::now();
    std::atomic<double> first_elapsed{0};
    run_after(0.2, [&] {
        first_elapsed = std::chrono::duration<double>(clock_type::now() - start).count();
        ++runs;
    });
    run_after(0.1, [&] { ++runs; });
    run_after(0.1, [&] { ++runs; });
    the_state().tasks.wait_until_idle();
    EXPECT_EQ(runs, 3);
    // The 0.2 s task writes this value; 0.19 tolerates a start up to 10 ms early.
    EXPECT_GE(first_elapsed, 0.19);
    EXPECT_EQ(the_state().tasks.pending(), 0);
}

TEST(RunAfter, ATaskReadsTheStateWhenItRunsAndNoLockIsHeldWhileItWaits) {
    launcher_state& state = the_state();
    state.reset();
    std::string seen;
    {
        state_lock hold(state.mutex);
        state.current_song = "first";
        run_after(0.1, [&] {
            state_lock task_hold(state.mutex);
            seen = state.current_song;
        });
        // Written after run_after but still under the lock. The task needs that lock before it
        // reads, so it sees "second" even if its 0.1 s are already over.
        state.current_song = "second";
    }
    // The lock is free while the task waits: another thread can take it at once.
    std::atomic<bool> taken{false};
    std::thread([&] {
        state_lock hold(state.mutex);
        taken = true;
    }).join();
    EXPECT_TRUE(taken);
    state.tasks.wait_until_idle();
    EXPECT_EQ(seen, "second");
}

TEST(StopFlag, WakesASleepingThreadAtOnce) {
    launcher_state& state = the_state();
    state.reset();
    const auto start = clock_type::now();
    std::thread stopper([&] { state.request_stop(); });
    // The request may come before or during this sleep; either way it returns true, far short of
    // 30 s.
    EXPECT_TRUE(state.sleep_unless_stopped(30.0));
    stopper.join();
    EXPECT_LT(std::chrono::duration<double>(clock_type::now() - start).count(), 10.0);
    state.reset();
    EXPECT_FALSE(state.stop_flag);
}

}  // namespace
}  // namespace q3al
