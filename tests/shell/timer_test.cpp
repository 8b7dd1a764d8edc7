#include "shell/timer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "harness/recorded_output.h"
#include "harness/wait.h"

namespace q3al {
namespace {

// One timer thread runs them all, in the order they fall due (the same moment: the order they
// were set), whatever the order they were set in.
TEST(TaskTimer, RunsTasksInTheOrderOfTheirDueTimesOnOneThread) {
    task_timer timer;
    std::mutex mutex;
    std::vector<int> order;
    std::set<std::thread::id> threads;
    const std::vector<std::pair<double, int>> tasks = {{0.3, 5}, {0.1, 1}, {0.2, 3}, {0.1, 2}, {0.25, 4}, {0.0, 0}};
    for (const auto& [delay, id] : tasks) {
        timer.schedule(delay, [&, id = id] {
            std::lock_guard hold(mutex);
            order.push_back(id);
            threads.insert(std::this_thread::get_id());
        });
    }
    ASSERT_TRUE(test::wait_until([&] {
        std::lock_guard hold(mutex);
        return order.size() == tasks.size();
    }));
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(threads.size(), 1u);
}

TEST(TaskTimer, AStopDropsWhatIsPendingAndRefusesMore) {
    task_timer timer;
    std::atomic<int> runs{0};
    timer.schedule(0.0, [&] { ++runs; });
    ASSERT_TRUE(test::wait_until([&] { return runs == 1; }));
    // What a task holds shows whether the timer still keeps it.
    const auto held = std::make_shared<int>(0);
    timer.schedule(30.0, [&, held] { ++runs; });
    ASSERT_EQ(held.use_count(), 2);
    timer.stop();  // returns at once instead of waiting 30 s
    EXPECT_EQ(held.use_count(), 1);
    timer.schedule(0.0, [&, held] { ++runs; });
    EXPECT_EQ(held.use_count(), 1);
    EXPECT_EQ(runs, 1);
}

// A stop while a task runs waits for that task to end, and drops those due after it.
TEST(TaskTimer, AStopWhileATaskRunsWaitsForIt) {
    task_timer timer;
    std::mutex mutex;
    std::condition_variable changed;
    bool running = false, let_go = false;
    std::vector<std::string> ran;
    timer.schedule(0.0, [&] {
        std::unique_lock hold(mutex);
        running = true;
        changed.notify_all();
        changed.wait_for(hold, std::chrono::seconds(10), [&] { return let_go; });
        ran.push_back("busy");
    });
    timer.schedule(0.0, [&] {
        std::lock_guard hold(mutex);
        ran.push_back("next");
    });
    {
        std::unique_lock hold(mutex);
        ASSERT_TRUE(changed.wait_for(hold, std::chrono::seconds(10), [&] { return running; }));
    }
    std::vector<std::string> at_stop;
    std::thread stopping([&] {
        timer.stop();
        std::lock_guard hold(mutex);
        at_stop = ran;
    });
    // The task runs on until the stop has begun: from then on the timer refuses what it is given.
    EXPECT_TRUE(test::wait_until([&] {
        const auto probe = std::make_shared<int>(0);
        timer.schedule(30.0, [probe] {});
        return probe.use_count() == 1;
    }));
    {
        std::lock_guard hold(mutex);
        let_go = true;
        changed.notify_all();
    }
    stopping.join();
    EXPECT_EQ(at_stop, (std::vector<std::string>{"busy"}));
    EXPECT_EQ(ran, (std::vector<std::string>{"busy"}));
}

// A task that throws is said, and the timer goes on with the next.
TEST(TaskTimer, ATaskThatThrowsIsSaidAndTheNextStillRuns) {
    test::recorded_output output;
    task_timer timer(output);
    std::atomic<bool> ran{false};
    timer.schedule(0.0, [] { throw std::runtime_error("the task failed"); });
    timer.schedule(0.01, [&] { ran = true; });
    ASSERT_TRUE(test::wait_until([&] { return ran.load(); }));
    timer.stop();
    EXPECT_EQ(output.all(), (std::vector<std::string>{"[DEBUG] the task failed"}));
}

// While the clock is held (the game, or the launcher's job, stopped), its time stands still and
// nothing falls due; once let go it runs on from where it stood.
TEST(TaskTimer, AHeldClockStandsStillAndItsTimersWait) {
    using steady = std::chrono::steady_clock;
    task_timer timer;
    std::atomic<steady::rep> ran_at{0};
    timer.hold(clock_hold::job);
    const auto held_at = timer.now();
    const auto steady_held = steady::now();
    timer.schedule(0.0, [&] { ran_at = steady::now().time_since_epoch().count(); });
    timer.hold(clock_hold::game);
    timer.release(clock_hold::job);  // still held for the game
    // The steady clock moves on; the held one does not.
    ASSERT_TRUE(test::wait_until([&] { return steady::now() > steady_held; }));
    EXPECT_EQ(timer.now(), held_at);
    const auto steady_released = steady::now();
    timer.release(clock_hold::game);
    ASSERT_TRUE(test::wait_until([&] { return ran_at.load() != 0; }));
    // The timer due at once ran only after the clock was let go, and the game's time counts from
    // there: none of the time it was held.
    EXPECT_GE(ran_at.load(), steady_released.time_since_epoch().count());
    const auto game_time = timer.now() - held_at;
    EXPECT_LE(game_time, steady::now() - steady_released);
}

}  // namespace
}  // namespace q3al
