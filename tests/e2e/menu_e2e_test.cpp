// The mod menu's Qt window on Linux: the row of the menu's shared cases (mod_menu_e2e_test.cpp),
// and what only this platform has: a display that may be missing, and Ctrl+C at the terminal.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "e2e/mod_menu.h"
#include "harness/launcher_session.h"
#include "harness/wait.h"

namespace q3al::test {

menu_platform qt_window() {
    return {
        .name = "Qt",
        .make_folder = [] { return std::make_unique<game_folder>(); },
        .display = []() -> std::shared_ptr<virtual_display> {
            if (!virtual_display::installed()) return nullptr;
            return std::make_shared<virtual_display>();
        },
        .options =
            [](const game_folder&, const virtual_display& display) {
                launcher_session::options options;
                options.env["DISPLAY"] = display.name();
                options.unset = {"QT_QPA_PLATFORM", "WAYLAND_DISPLAY"};
                return options;
            },
        .game_args_ahead = {"./qgame.so", "+set", "ttycon", "1"},
        .lock_path = [](const game_folder& folder) { return folder.lock_path(); },
    };
}

std::vector<menu_platform> menu_platforms() { return {qt_window()}; }

namespace {

TEST(ModMenuQt, WithoutADisplayTheLauncherSaysSoAndStartsNoGame) {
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

// Ctrl+C while the window counts down ends the launcher at once, as Escape does.
class ModMenuOnATerminal : public ModMenu {};

TEST_P(ModMenuOnATerminal, AnInterruptEndsTheLauncherAtOnceWithoutAGame) {
    const auto launcher = start({"+map", "ra3map1"});
    ASSERT_FALSE(find_window().empty()) << launcher->output();
    const auto start = std::chrono::steady_clock::now();
    launcher->interrupt();
    EXPECT_EQ(launcher->wait_exit(), 0) << launcher->output();
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 5.0);
    expect_no_game(*launcher);
}

INSTANTIATE_TEST_SUITE_P(Platforms, ModMenuOnATerminal, testing::Values(qt_window()),
                         [](const testing::TestParamInfo<menu_platform>& row) {
                             return row.param.name;
                         });

}  // namespace
}  // namespace q3al::test
