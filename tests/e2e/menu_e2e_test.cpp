// The mod choice at start-up, with the real launcher: on Qt's offscreen platform where nothing is
// pressed, and on a virtual X server of the test's own where xdotool presses the keys.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "harness/launcher_session.h"
#include "harness/virtual_display.h"
#include "harness/wait.h"

namespace q3al {
namespace {

using test::game_folder;
using test::launcher_session;
using test::wait_until;

constexpr const char* TITLE = "\"Quake III Arena mod loader menu\"";

void add_arena_mod(const game_folder& folder) {
    folder.dir().write("arena/zz-arena.pk3", "");
    folder.dir().write("arena/description.txt", "^1Rocket ^7Arena 3\n");
}

TEST(ModMenu, WithoutAChoiceTheBaseGameStartsAfterTenSeconds) {
    game_folder folder;
    add_arena_mod(folder);
    launcher_session::options options;
    options.env["QT_QPA_PLATFORM"] = "offscreen";
    const auto start = std::chrono::steady_clock::now();
    // Only an argument "fs_game" (in any case) skips the menu.
    launcher_session launcher(folder, {"fs_game=arena", "+fs_game"}, options);

    // The lock is taken before the menu: a second launcher meanwhile is turned away.
    ASSERT_TRUE(wait_until([&] { return std::filesystem::exists(folder.lock_path()); }));
    launcher_session second(folder, {"+set", "fs_game", "arena"});
    EXPECT_EQ(second.wait_exit(), 1);
    EXPECT_TRUE(second.wait_for_output("Another instance is already running.", 1.0));

    ASSERT_TRUE(folder.game_started(20.0));
    EXPECT_GE(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 9.5);
    ASSERT_TRUE(wait_until([&] { return folder.game_args().size() == 9; }));
    EXPECT_EQ(folder.game_args(), (std::vector<std::string>{"./qgame.so", "+set", "ttycon", "1", "+set", "fs_game",
                                                             "baseq3", "fs_game=arena", "+fs_game"}));
    folder.control("exit 0");
    EXPECT_EQ(launcher.wait_exit(), 0);
}

TEST(ModMenu, WithoutADisplayTheLauncherSaysSoAndStartsNoGame) {
    game_folder folder;
    launcher_session::options options;
    options.unset = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"};
    launcher_session launcher(folder, {}, options);
    const auto status = launcher.wait_exit();
    ASSERT_TRUE(status);
    EXPECT_NE(*status, 0);
    EXPECT_NE(launcher.output().find("No display for the mod menu"), std::string::npos) << launcher.output();
    EXPECT_FALSE(std::filesystem::exists(folder.dir() / "sim-args.txt"));
    EXPECT_FALSE(std::filesystem::exists(folder.lock_path()));
}

class ModMenuOnX11 : public testing::Test {
protected:
    void SetUp() override {
        if (!test::virtual_display::installed()) GTEST_SKIP() << "Xvfb or xdotool is not installed";
        ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
        add_arena_mod(folder);
        launcher_session::options options;
        options.env["DISPLAY"] = display.name();
        options.unset = {"QT_QPA_PLATFORM", "WAYLAND_DISPLAY"};
        launcher = std::make_unique<launcher_session>(folder, std::vector<std::string>{"+map", "ra3map1"}, options);
    }
    // Types keys into the menu window once it is there.
    // The window's id once it shows. A search is asked again until then: xdotool gives up at once
    // when a window it walks past vanishes, as Qt's short-lived windows at start do.
    std::string find_window() {
        std::string window;
        wait_until([&] {
            window = display.xdotool(std::string("search --onlyvisible --name ") + TITLE);
            return !window.empty();
        }, 20.0);
        return window;
    }

    void type(const std::string& keys) {
        const std::string window = find_window();
        ASSERT_FALSE(window.empty()) << "no window on " << display.name() << "; the launcher said: " << launcher->output();
        display.xdotool("windowfocus --sync " + window.substr(0, window.find('\n')) + " key --delay 50 " + keys);
    }

    test::virtual_display display;
    game_folder folder;
    std::unique_ptr<launcher_session> launcher;
};

TEST_F(ModMenuOnX11, AChosenModReachesTheGame) {
    type("Down Return");
    ASSERT_TRUE(folder.game_started(10.0));
    ASSERT_TRUE(wait_until([&] { return folder.game_args().size() == 9; }));
    EXPECT_EQ(folder.game_args(), (std::vector<std::string>{"./qgame.so", "+set", "ttycon", "1", "+set", "fs_game",
                                                             "arena", "+map", "ra3map1"}));
    folder.control("exit 0");
    EXPECT_EQ(launcher->wait_exit(), 0);
}

TEST_F(ModMenuOnX11, EscapeEndsTheLauncherWithoutAGame) {
    type("Escape");
    EXPECT_EQ(launcher->wait_exit(), 0) << launcher->output();
    EXPECT_FALSE(std::filesystem::exists(folder.dir() / "sim-args.txt"));
    EXPECT_FALSE(std::filesystem::exists(folder.lock_path()));
}

// Ctrl+C while the window counts down ends the launcher at once, as Escape does.
TEST_F(ModMenuOnX11, AnInterruptEndsTheLauncherAtOnceWithoutAGame) {
    ASSERT_FALSE(find_window().empty()) << launcher->output();
    const auto start = std::chrono::steady_clock::now();
    launcher->interrupt();
    EXPECT_EQ(launcher->wait_exit(), 0) << launcher->output();
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 5.0);
    EXPECT_FALSE(std::filesystem::exists(folder.dir() / "sim-args.txt"));
    EXPECT_FALSE(std::filesystem::exists(folder.lock_path()));
}

}  // namespace
}  // namespace q3al
