// The shell with the real SDL2_mixer on its silent driver: what the decisions ask of the music
// reaches the library, and a track that ends by itself is noticed and followed.
#include <gtest/gtest.h>

#include <SDL_mixer.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <stdexcept>
#include <optional>

#include "launcher/shell.h"
#include "player/music_output.h"
#include "player/watchers.h"
#include "support/temp_dir.h"
#include "support/tones.h"
#include "support/wait.h"

namespace q3al {
namespace {

// Three short tracks in the menus of the arena mod, where the keys act.
launcher_state menus_with_tracks(const test::temp_dir& dir) {
    launcher_state state;
    for (const char* name : {"a", "b", "c"}) {
        const auto path = dir / (std::string(name) + ".wav");
        test::write_wav_tone(path, 0.3);
        state.playlist.push_back(path.string());
    }
    state.current_mode = MODE_SEQUENTIAL;
    state.is_ra3 = true;
    return state;
}

class Shell : public testing::Test {
protected:
    Shell() {
        the_shell.connect_game([this](std::string_view text) {
            std::lock_guard hold(mutex);
            sent.emplace_back(text);
        });
    }
    ~Shell() override {
        the_shell.shut_down();
        watching.reset();
    }
    // Whether a line that ends with `text` was sent: a title's line may begin with the track's
    // volume question.
    bool was_sent(const std::string& text) {
        return test::wait_until([&] {
            std::lock_guard hold(mutex);
            return std::any_of(sent.begin(), sent.end(), [&](const std::string& line) { return line.ends_with(text); });
        });
    }
    void line(const std::string& text) { the_shell.deliver(events::console_line{text}); }

    test::temp_dir dir;
    music_output music;
    shell the_shell{menus_with_tracks(dir), music, process_output()};
    std::optional<track_watcher> watching{std::in_place, music, [this](event e) { the_shell.deliver(std::move(e)); }};
    std::mutex mutex;
    std::vector<std::string> sent;
};

TEST_F(Shell, TracksThatEndAreFollowedByTheNextAndEachIsAnnounced) {
    line("]\\nexttrack");
    EXPECT_TRUE(was_sent("echo;echo;echo;echo \"Playing: b\""));
    EXPECT_TRUE(was_sent("echo;echo;echo;echo \"Playing: c\""));
    EXPECT_TRUE(was_sent("echo;echo;echo;echo \"Playing: a\""));
    EXPECT_GE(music.now().generation, 3u);
}

TEST_F(Shell, TheGamesVolumeAndThePauseReachTheMixer) {
    line("]\\nexttrack");  // starts b, and asks for the volume with its title
    ASSERT_TRUE(was_sent("s_musicvolume;echo;echo;echo;echo \"Playing: b\""));
    line("\"s_musicVolume\" is:\"0.25^7\" default:\"0.25^7\"");
    EXPECT_TRUE(test::wait_until([] { return Mix_VolumeMusic(-1) == 32; }));

    // The pause and the resume reach the library (that a pause is no end of the track is the
    // step's to say, and its tables show it).
    line("]\\pausetrack");
    EXPECT_TRUE(test::wait_until([] { return Mix_PausedMusic() == 1; }));
    line("]\\pausetrack");
    EXPECT_TRUE(test::wait_until([] { return Mix_PausedMusic() == 0 && Mix_PlayingMusic() == 1; }));
}

// What the shell prints, kept for the test.
struct recorded_output final : line_output {
    void print(std::string_view line) override {
        std::lock_guard hold(mutex);
        lines.emplace_back(line);
    }
    int count(const std::string& line) {
        std::lock_guard hold(mutex);
        return static_cast<int>(std::count(lines.begin(), lines.end(), line));
    }
    std::mutex mutex;
    std::vector<std::string> lines;
};

// A failure in carrying out one action (here every text for the game) is said and stops nothing:
// the music that the same step decided still plays, and later events are still stepped.
TEST(ShellFailures, AnActionThatFailsLeavesTheLoopGoing) {
    test::temp_dir dir;
    music_output music;
    recorded_output output;
    shell the_shell{menus_with_tracks(dir), music, output};
    std::atomic<int> attempts{0};
    the_shell.connect_game([&](std::string_view) {
        ++attempts;
        throw std::runtime_error("the game's console is gone");
    });
    the_shell.deliver(events::console_line{"]\\nexttrack"});
    EXPECT_TRUE(test::wait_until([] { return Mix_PlayingMusic() == 1; }));
    EXPECT_TRUE(test::wait_until([&] { return attempts == 1; }));  // the title, with its question
    const int before = attempts;
    the_shell.deliver(events::console_line{"]\\musicmode"});
    EXPECT_TRUE(test::wait_until([&] { return attempts > before; }));
    the_shell.shut_down();
    EXPECT_EQ(output.count("[DEBUG] the game's console is gone"), 2);
    EXPECT_EQ(output.count("[DEBUG] Mode changed to: shuffle"), 1);
}

}  // namespace
}  // namespace q3al
