// The audio device on SDL's silent driver: held while music sounds or is paused, released a while
// after it stopped, and opened again for the next play.
#include "music/music_output.h"

#include <SDL_mixer.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "harness/temp_dir.h"
#include "harness/tones.h"
#include "harness/wait.h"
#include "music/music_worker.h"

namespace q3al {
namespace {

using namespace std::chrono_literals;
using clock_type = music_output::clock;

bool library_device_open() {
    int frequency = 0;
    Uint16 format = 0;
    int channels = 0;
    return Mix_QuerySpec(&frequency, &format, &channels) != 0;
}

struct quiet_case {
    std::string name;
    double seconds;  // the tone's length
    std::function<void(music_output&)> quieten;
};

void PrintTo(const quiet_case& c, std::ostream* out) { *out << c.name; }

class DeviceRelease : public testing::TestWithParam<quiet_case> {};

// The clock is the test's to move: the device goes exactly RELEASE_AFTER after the music went
// quiet, not before, and music that is only paused keeps it.
TEST_P(DeviceRelease, TenSecondsAfterTheMusicWentQuiet) {
    const quiet_case& c = GetParam();
    test::temp_dir dir;
    const std::string track = (dir / "a.wav").string();
    test::write_wav_tone(track, c.seconds);
    music_output music;
    ASSERT_TRUE(music.play(track, 0.5).generation);

    music.pause();
    EXPECT_TRUE(music.release_when_quiet(clock_type::now() + 1h));
    EXPECT_TRUE(music.device_open());
    music.resume();

    c.quieten(music);
    const auto quiet = clock_type::now();
    const auto due = music.release_when_quiet(quiet + RELEASE_AFTER - 1s);
    ASSERT_TRUE(due);
    EXPECT_LE(*due, quiet + RELEASE_AFTER);
    EXPECT_TRUE(library_device_open());

    EXPECT_FALSE(music.release_when_quiet(quiet + RELEASE_AFTER));
    EXPECT_FALSE(music.device_open());
    EXPECT_FALSE(library_device_open());
    // Closed, the output carries out what it is told without a device, and plays again once it
    // has opened it.
    music.set_volume(0.25);
    music.pause();
    music.stop();
    EXPECT_FALSE(music.now().busy);
    EXPECT_EQ(music_output::position(), 0.0);
    std::string failure;
    ASSERT_TRUE(music.open_device(failure)) << failure;
    EXPECT_TRUE(music.play(track, 0.5).generation);
    EXPECT_TRUE(music.now().busy);
}

INSTANTIATE_TEST_SUITE_P(
    StoppedOrEnded, DeviceRelease,
    testing::Values(quiet_case{"stopped", 5.0, [](music_output& m) { m.stop(); }},
                    quiet_case{"ended_by_itself", 0.2,
                               [](music_output& m) { ASSERT_TRUE(m.wait_for_end()); }}),
    [](const testing::TestParamInfo<quiet_case>& info) { return info.param.name; });

struct recorded_output final : line_output {
    void print(std::string_view line) override {
        std::lock_guard hold(mutex);
        lines.emplace_back(line);
    }
    std::vector<std::string> taken() {
        std::lock_guard hold(mutex);
        return lines;
    }
    std::mutex mutex;
    std::vector<std::string> lines;
};

// Made to be checked later (while the game starts), the output opens nothing by itself: the first
// open is the check, says why it failed, and leaves the device closed for a later one.
TEST(DeferredCheck, TheFirstOpenIsTheCheck) {
    music_output music(music_output::check_later{});
    EXPECT_FALSE(music.device_open());
    EXPECT_FALSE(library_device_open());

    ::setenv("SDL_AUDIODRIVER", "no_such_driver", 1);
    std::string failure;
    EXPECT_FALSE(music.open_device(failure));
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    EXPECT_EQ(failure, "Audio target 'no_such_driver' not available");
    EXPECT_FALSE(music.device_open());

    EXPECT_TRUE(music.open_device(failure));
    EXPECT_TRUE(library_device_open());
}

// The start's check opens the device outside the worker, which may already wait with nothing to
// do: the worker still releases it once it has been quiet long enough. The second open comes
// when the worker surely waits so, having released the first itself.
TEST(MusicWorkerDevice, AnOpenOutsideTheWorkerIsReleasedWhenQuiet) {
    music_output music(music_output::check_later{}, 100ms);
    recorded_output output;
    music_worker worker(music, [](event) {}, output);
    for (int open = 0; open < 2; ++open) {
        std::string failure;
        ASSERT_TRUE(music.open_device(failure)) << failure;
        ASSERT_TRUE(test::wait_until([&] { return !music.device_open(); })) << "open " << open;
        EXPECT_FALSE(library_device_open());
    }
}

// The worker releases the device by itself, and the next play opens it again; a device that
// does not open then is said once, and nothing is reported to the decisions.
TEST(MusicWorkerDevice, ReleasedAfterTheStopAndOpenedAgainAtTheNextPlay) {
    test::temp_dir dir;
    const std::string track = (dir / "a.wav").string();
    test::write_wav_tone(track, 5.0);
    music_output music(100ms);
    recorded_output output;
    std::mutex mutex;
    std::vector<event> reports;
    const auto reported = [&] {
        std::lock_guard hold(mutex);
        return reports.size();
    };
    music_worker worker(
        music,
        [&](event e) {
            std::lock_guard hold(mutex);
            reports.push_back(std::move(e));
        },
        output);
    // Opened at the start, and released again with no music.
    ASSERT_TRUE(test::wait_until([&] { return !music.device_open(); }));

    worker.carry_out(actions::play{track, 0.5, 1, 1});
    ASSERT_TRUE(test::wait_until([&] { return reported() == 1; }));
    EXPECT_TRUE(std::holds_alternative<events::track_started>(reports[0]));
    EXPECT_TRUE(music.device_open());
    worker.carry_out(actions::stop{});
    ASSERT_TRUE(test::wait_until([&] { return !music.device_open(); }));

    ::setenv("SDL_AUDIODRIVER", "no_such_driver", 1);
    worker.carry_out(actions::play{track, 0.5, 2, 2});
    ASSERT_TRUE(test::wait_until([&] { return !output.taken().empty(); }));
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    EXPECT_EQ(output.taken(),
              (std::vector<std::string>{"[DEBUG] Cannot open the audio output: Audio target "
                                        "'no_such_driver' not available"}));

    worker.carry_out(actions::play{track, 0.5, 3, 3});
    ASSERT_TRUE(test::wait_until([&] { return reported() == 2; }));
    const auto* started = std::get_if<events::track_started>(&reports[1]);
    ASSERT_NE(started, nullptr);
    EXPECT_EQ(started->decision, 3u);
    EXPECT_EQ(Mix_PlayingMusic(), 1);
    EXPECT_TRUE(worker.finish_by(clock_type::now() + 1s));
    EXPECT_EQ(output.taken().size(), 1u);
}

}  // namespace
}  // namespace q3al
