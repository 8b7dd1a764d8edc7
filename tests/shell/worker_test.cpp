#include "shell/worker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "harness/recorded_output.h"
#include "harness/wait.h"

namespace q3al {
namespace {

using test::recorded_output;

// The end asked while a task runs waits for it; the tasks queued behind it run or are dropped as
// asked, and a task given after the end is dropped. A task that throws is said, and the next runs.
TEST(SerialWorker, TheEndWhileATaskRunsAndATaskThatThrows) {
    struct end_case {
        const char* name;
        bool run_queued;
        std::vector<std::string> ran;
    };
    const std::vector<end_case> cases = {
        {"queued tasks run", true, {"busy", "second"}},
        {"queued tasks are dropped", false, {"busy"}},
    };
    for (const end_case& c : cases) {
        SCOPED_TRACE(c.name);
        recorded_output output;
        serial_worker worker(output);
        std::mutex mutex;
        std::condition_variable changed;
        bool running = false, let_go = false;
        std::vector<std::string> ran;
        worker.add([] { throw std::runtime_error("the task failed"); });
        worker.add([&] {
            std::unique_lock hold(mutex);
            running = true;
            changed.notify_all();
            changed.wait_for(hold, std::chrono::seconds(10), [&] { return let_go; });
            ran.push_back("busy");
        });
        worker.add([&] {
            std::lock_guard hold(mutex);
            ran.push_back("second");
        });
        {
            std::unique_lock hold(mutex);
            ASSERT_TRUE(changed.wait_for(hold, std::chrono::seconds(10), [&] { return running; }));
        }
        std::vector<std::string> at_end;
        std::thread ending([&] {
            worker.finish_by(c.run_queued, std::chrono::steady_clock::now() + std::chrono::seconds(10));
            std::lock_guard hold(mutex);
            at_end = ran;
        });
        // The task runs on until the end has begun: from then on the worker refuses what it is
        // given.
        EXPECT_TRUE(test::wait_until([&] {
            const auto probe = std::make_shared<int>(0);
            worker.add([probe] {});
            return probe.use_count() == 1;
        }));
        {
            std::lock_guard hold(mutex);
            let_go = true;
            changed.notify_all();
        }
        ending.join();
        worker.add([&] { ran.push_back("after the end"); });
        EXPECT_EQ(at_end, c.ran);
        EXPECT_EQ(ran, c.ran);
        EXPECT_EQ(output.all(), (std::vector<std::string>{"[DEBUG] the task failed"}));
    }
}

// A task stuck on a disk that does not answer holds the end only until its deadline; the queued
// task behind it is dropped, and the stuck one, once it returns, ends alone without harm.
TEST(SerialWorker, AStuckTaskIsLeftBehindAtItsDeadline) {
    static recorded_output output;  // outlives a task left behind
    auto disk = std::make_shared<std::promise<void>>();
    auto answered = disk->get_future().share();
    auto finished = std::make_shared<std::atomic<bool>>(false);
    auto dropped_ran = std::make_shared<std::atomic<bool>>(false);
    auto started = std::make_shared<std::atomic<bool>>(false);
    auto worker = std::make_unique<serial_worker>(output);
    worker->add([answered, finished, started] {
        *started = true;
        answered.wait();
        *finished = true;
    });
    worker->add([dropped_ran] { *dropped_ran = true; });
    ASSERT_TRUE(test::wait_until([&] { return started->load(); }));

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
    EXPECT_FALSE(worker->finish_by(false, deadline));
    EXPECT_GE(std::chrono::steady_clock::now(), deadline);
    worker.reset();  // the worker is gone; its thread is not

    disk->set_value();
    EXPECT_TRUE(test::wait_until([&] { return finished->load(); }));
    EXPECT_FALSE(*dropped_ran);
}

}  // namespace
}  // namespace q3al
