// What the mod menu does at start-up, written once and run on each platform's window (see
// mod_menu.h): the keys, two quick presses, the wheel, Escape and the countdown.
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/mod_menu.h"

namespace q3al::test {
namespace {

TEST_P(ModMenu, AModChosenWithTheKeysReachesTheGame) {
    const auto launcher = start({"+map", "ra3map1"});
    in_window("key --delay 100 Down Return", *launcher);
    expect_game_and_end(*launcher, game_args("arena", {"+map", "ra3map1"}));
}

// The list holds baseq3 and arena: a press below the items counts as a press on the last one.
TEST_P(ModMenu, TwoQuickPressesChooseAnItem) {
    const auto launcher = start({});
    in_window("mousemove --window WINDOW 250 300 click --repeat 2 --delay 100 1", *launcher);
    expect_game_and_end(*launcher, game_args("arena"));
}

// X delivers the wheel's turn and the key in the order they were made.
TEST_P(ModMenu, TheWheelMovesTheSelectionAndReturnChoosesIt) {
    const auto launcher = start({});
    in_window("mousemove --window WINDOW 250 100 click 5 key Return", *launcher);
    expect_game_and_end(*launcher, game_args("arena"));
}

TEST_P(ModMenu, EscapeEndsTheLauncherWithoutAGame) {
    const auto launcher = start({});
    in_window("key Escape", *launcher);
    expect_no_game(*launcher);
}

// The lock is taken before the menu shows, so a second launcher meanwhile is turned away; with no
// choice made the base game starts ten seconds on. Only an argument "fs_game" (in any case) skips
// the menu.
TEST_P(ModMenu, WithoutAChoiceTheBaseGameStartsAfterTenSeconds) {
    const auto launcher = start({"fs_game=arena", "+fs_game"});
    ASSERT_FALSE(find_window().empty()) << launcher->output();
    // Counted from when the window shows, which is after the countdown began.
    const auto shown = std::chrono::steady_clock::now();
    ASSERT_TRUE(std::filesystem::exists(lock_path()));
    {
        const auto second = start({"+set", "fs_game", "arena"});
        EXPECT_EQ(second->wait_exit(PATIENCE), 1);
        EXPECT_TRUE(second->wait_for_output("Another instance is already running.", 5.0))
            << second->output();
    }
    ASSERT_TRUE(folder->game_started(PATIENCE)) << launcher->output();
    EXPECT_GE(std::chrono::duration<double>(std::chrono::steady_clock::now() - shown).count(), 8.5);
    expect_game_and_end(*launcher, game_args("baseq3", {"fs_game=arena", "+fs_game"}));
}

INSTANTIATE_TEST_SUITE_P(Platforms, ModMenu, testing::ValuesIn(menu_platforms()),
                         [](const testing::TestParamInfo<menu_platform>& row) {
                             return row.param.name;
                         });

}  // namespace
}  // namespace q3al::test
