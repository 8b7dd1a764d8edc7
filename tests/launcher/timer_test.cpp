#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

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
    EXPECT_GE(first_elapsed, 0.19);
    EXPECT_EQ(the_state().tasks.pending(), 0);
}

// One timer thread runs them all, in the order they fall due (the same moment: the order they were
// scheduled), whatever the order they were scheduled in.
TEST(RunAfter, TasksRunInTheOrderOfTheirDueTimesOnOneThread) {
    std::mutex mutex;
    std::vector<int> order;
    std::set<std::thread::id> threads;
    const std::vector<std::pair<double, int>> tasks = {{0.3, 5}, {0.1, 1}, {0.2, 3}, {0.1, 2}, {0.25, 4}, {0.0, 0}};
    for (const auto& [delay, id] : tasks) {
        run_after(delay, [&, id = id] {
            std::lock_guard hold(mutex);
            order.push_back(id);
            threads.insert(std::this_thread::get_id());
        });
    }
    the_state().tasks.wait_until_idle();
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(threads.size(), 1u);
}

// A task that waits for a later one's effect would wait for good on one thread; a task scheduled
// from a task runs after it, and one that throws stops nothing.
TEST(RunAfter, TasksScheduledOrFailingInsideATaskDoNotStopTheTimer) {
    std::atomic<int> runs{0};
    run_after(0.05, [&] {
        run_after(0.0, [&] { ++runs; });
        throw std::runtime_error("a failing task");
    });
    run_after(0.1, [&] { ++runs; });
    the_state().tasks.wait_until_idle();
    EXPECT_EQ(runs, 2);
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
    EXPECT_TRUE(state.sleep_unless_stopped(30.0));
    stopper.join();
    EXPECT_LT(std::chrono::duration<double>(clock_type::now() - start).count(), 10.0);
    state.reset();
    EXPECT_FALSE(state.stop_flag);
}

}  // namespace
}  // namespace q3al
