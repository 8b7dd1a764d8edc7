#include "launcher/worker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>

#include "state/diagnostics.h"
#include "support/wait.h"

namespace q3al {
namespace {

struct silent_output final : line_output {
    void print(std::string_view) override {}
};

// A task stuck on a disk that does not answer holds the end only until its deadline; the queued
// task behind it is dropped, and the stuck one, once it returns, ends alone without harm.
TEST(SerialWorker, AStuckTaskIsLeftBehindAtItsDeadline) {
    static silent_output output;  // outlives a task left behind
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

// Without a stuck task the end runs what is queued, when asked to, and joins the thread.
TEST(SerialWorker, TheEndRunsWhatIsQueuedWhenAsked) {
    silent_output output;
    serial_worker worker(output);
    std::atomic<int> runs{0};
    for (int i = 0; i < 3; ++i) worker.add([&] { ++runs; });
    EXPECT_TRUE(worker.finish_by(true, std::chrono::steady_clock::now() + std::chrono::seconds(5)));
    EXPECT_EQ(runs, 3);
    worker.add([&] { ++runs; });  // refused once finishing
    EXPECT_EQ(runs, 3);
}

}  // namespace
}  // namespace q3al
