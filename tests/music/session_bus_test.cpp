// A session bus that takes connections and never answers (a stopped dbus-daemon) is set aside,
// and the audio starts; a bus that answers, or none, is left as it is.
#include "music/session_bus.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "harness/non_regular_files.h"
#include "harness/temp_dir.h"
#include "harness/tones.h"
#include "music/music_output.h"

namespace q3al {
namespace {

// The variable as it was, put back at the end.
class bus_address {
  public:
    explicit bus_address(const std::string& value) {
        if (const char* before = std::getenv(NAME)) before_ = before;
        ::setenv(NAME, value.c_str(), 1);
    }
    ~bus_address() {
        if (before_) {
            ::setenv(NAME, before_->c_str(), 1);
        } else {
            ::unsetenv(NAME);
        }
    }
    static std::string now() {
        const char* value = std::getenv(NAME);
        return value == nullptr ? "" : value;
    }

  private:
    static constexpr const char* NAME = "DBUS_SESSION_BUS_ADDRESS";
    std::optional<std::string> before_;
};

TEST(SessionBus, ASilentBusIsSetAsideAndTheMusicStarts) {
    test::temp_dir dir;
    // Listening, and never answering: a connection waits in its backlog, as with a stopped daemon.
    test::bound_socket silent_bus(dir / "bus");
    bus_address address("unix:path=" + (dir / "bus").string());

    music_output music;  // SDL's audio start-up would wait on the bus for good
    EXPECT_EQ(bus_address::now(), "disabled:");
    test::write_wav_tone(dir / "a.wav", 0.5);
    EXPECT_TRUE(music.play((dir / "a.wav").string(), 0.5).generation);
}

TEST(SessionBus, NoBusIsLeftAsItIs) {
    test::temp_dir dir;
    const std::string none = "unix:path=" + (dir / "no-bus").string();
    bus_address address(none);
    EXPECT_FALSE(set_aside_silent_session_bus());
    EXPECT_EQ(bus_address::now(), none);
}

}  // namespace
}  // namespace q3al
