// The media keys' service against a session bus of the test's own, without the rest of the
// launcher.
#include "media_keys/mpris_service.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "harness/private_bus.h"
#include "harness/wait.h"

namespace q3al {
namespace {

class recorded_lines final : public line_output {
  public:
    void print(std::string_view line) override {
        std::lock_guard hold(mutex_);
        lines_.emplace_back(line);
    }
    std::vector<std::string> lines() {
        std::lock_guard hold(mutex_);
        return lines_;
    }

  private:
    std::mutex mutex_;
    std::vector<std::string> lines_;
};

// A stopped dbus-daemon takes the connection and answers nothing; sd-bus alone would then wait
// for it in its handshake, its calls and its final flush for tens of seconds each.
TEST(MprisService, ABusThatDoesNotAnswerHoldsUpNeitherTheStartNorTheEnd) {
    if (!test::have_program("dbus-daemon"))
        GTEST_SKIP() << "dbus-daemon is not installed: no session bus to test on";
    test::private_bus bus;
    ASSERT_FALSE(bus.address().empty()) << "dbus-daemon did not start a session bus";
    bus.stop();
    ::setenv("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str(), 1);

    // The lines outlive the test: the service's thread may still be stuck on the bus.
    static recorded_lines output;
    auto started_and_ended = std::async(std::launch::async, [] {
        mpris_service service([](event) {}, output, {[] { return 1.5; }, true});
        service.publish(music_snapshot{});
    });
    EXPECT_EQ(started_and_ended.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(output.lines(),
              std::vector<std::string>{"[DEBUG] No media keys: the session bus does not answer"});
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

}  // namespace
}  // namespace q3al
