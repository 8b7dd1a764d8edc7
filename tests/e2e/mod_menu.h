// The mod menu at start-up, end to end with the real launcher, as one set of cases over the
// platforms' windows: Qt's on Linux, and Win32's under wine where the Windows build is configured.
// Both show on a virtual X server of the test's own, where xdotool presses keys, clicks and turns
// the wheel.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "harness/launcher_session.h"
#include "harness/virtual_display.h"
#include "harness/wait.h"

namespace q3al::test {

// How the cases reach one platform's launcher and window.
struct menu_platform {
    std::string name;  // in the cases' names
    // A game folder with the platform's engine simulator.
    std::function<std::unique_ptr<game_folder>()> make_folder;
    // The X server the window shows on during one case; none when Xvfb or xdotool is missing.
    std::function<std::shared_ptr<virtual_display>()> display;
    // The launcher's options for a start in `folder`, its window on `display`.
    std::function<launcher_session::options(const game_folder& folder,
                                            const virtual_display& display)>
        options;
    // What the game gets ahead of "+set fs_game MOD" and the player's own arguments.
    std::vector<std::string> game_args_ahead;
    // Where the launcher keeps its lock for the user it runs as.
    std::function<std::filesystem::path(const game_folder& folder)> lock_path;
};

// A row is named by its platform in the cases' descriptions.
inline void PrintTo(const menu_platform& platform, std::ostream* out) { *out << platform.name; }

// The platforms this test program runs the menu's cases on (defined beside its own cases).
std::vector<menu_platform> menu_platforms();

// A game folder with the base game and the arena mod to choose from, and the platform's window.
class ModMenu : public testing::TestWithParam<menu_platform> {
  protected:
    static constexpr const char* TITLE = "\"Quake III Arena mod loader menu\"";
    // Generous for a launcher under wine, which takes seconds to start.
    static constexpr double PATIENCE = 30.0;

    void SetUp() override {
        display_ = GetParam().display();
        if (!display_) GTEST_SKIP() << "Xvfb or xdotool is not installed";
        ASSERT_FALSE(display_->name().empty()) << "Xvfb did not start";
        folder = GetParam().make_folder();
        folder->dir().write("arena/zz-arena.pk3", "");
        folder->dir().write("arena/description.txt", "^1Rocket ^7Arena 3\n");
    }

    std::unique_ptr<launcher_session> start(const std::vector<std::string>& args) const {
        return std::make_unique<launcher_session>(*folder, args,
                                                  GetParam().options(*folder, *display_));
    }
    std::filesystem::path lock_path() const { return GetParam().lock_path(*folder); }

    // The menu window's id once it shows, or "" when it never does. A search is asked again until
    // then: xdotool gives up at once when a window it walks past vanishes, as Qt's short-lived
    // windows at start do.
    std::string find_window() const {
        std::string window;
        wait_until(
            [&] {
                window = display_->xdotool(std::string("search --onlyvisible --name ") + TITLE);
                return !window.empty();
            },
            PATIENCE);
        return window.substr(0, window.find('\n'));
    }

    // Runs xdotool actions on the menu window, focused, once it shows; WINDOW in them names it.
    void in_window(std::string actions, launcher_session& launcher) const {
        const std::string window = find_window();
        ASSERT_FALSE(window.empty())
            << "no window on " << display_->name() << "; the launcher said: " << launcher.output();
        for (auto at = actions.find("WINDOW"); at != std::string::npos; at = actions.find("WINDOW"))
            actions.replace(at, 6, window);
        display_->xdotool("windowfocus --sync " + window + " " + actions);
    }

    // The game's arguments for a start in `mod` with the player's `args`.
    std::vector<std::string> game_args(const std::string& mod,
                                       const std::vector<std::string>& args = {}) const {
        std::vector<std::string> expected = GetParam().game_args_ahead;
        expected.insert(expected.end(), {"+set", "fs_game", mod});
        expected.insert(expected.end(), args.begin(), args.end());
        return expected;
    }

    // The game started with these arguments; it ends, and the launcher with it, its lock gone.
    void expect_game_and_end(launcher_session& launcher, const std::vector<std::string>& expected) {
        ASSERT_TRUE(folder->game_started(PATIENCE)) << launcher.output();
        ASSERT_TRUE(
            wait_until([&] { return folder->game_args().size() >= expected.size(); }, PATIENCE));
        EXPECT_EQ(folder->game_args(), expected);
        folder->control("exit 0");
        EXPECT_EQ(launcher.wait_exit(PATIENCE), 0) << launcher.output();
        EXPECT_FALSE(std::filesystem::exists(lock_path()));
    }

    // The launcher ended with no game started, its lock gone.
    void expect_no_game(launcher_session& launcher) {
        EXPECT_EQ(launcher.wait_exit(PATIENCE), 0) << launcher.output();
        EXPECT_FALSE(std::filesystem::exists(folder->dir() / "sim-args.txt"));
        EXPECT_FALSE(std::filesystem::exists(lock_path()));
    }

    std::shared_ptr<virtual_display> display_;
    std::unique_ptr<game_folder> folder;
};

}  // namespace q3al::test
