// A player's first contact with the real launcher: --help and --version, a folder without a usable
// game, and start-up failures told to a player who has no terminal (in the log of the start, and
// in a dialog on a virtual X server of the test's own).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <functional>
#include <ostream>

#include "harness/launcher_session.h"
#include "harness/virtual_display.h"
#include "harness/wait.h"

namespace q3al {
namespace {

namespace fs = std::filesystem;
using test::game_folder;
using test::launcher_session;

constexpr const char* DIALOG_TITLE = "\"q3a-launcher could not start\"";

std::string no_game_line(const game_folder& folder) {
    return "No game here: ./qgame.so not found in " + folder.dir().str() +
           ". Run q3a-launcher from the game folder, the one that holds qgame.so.";
}

std::string not_executable_line(const game_folder& folder) {
    return "./qgame.so in " + folder.dir().str() + " is not executable: chmod +x ./qgame.so";
}

std::string first_line(const std::string& text) {
    std::string line = text.substr(0, text.find('\n'));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

void remove_game(const game_folder& folder) { fs::remove(folder.dir() / "qgame.so"); }

struct first_contact_case {
    std::string name;
    std::vector<std::string> args;
    std::function<void(const game_folder&)> prepare;  // the game folder's state
    int status;
    // The first line of output; a text ending in "..." is its beginning.
    std::function<std::string(const game_folder&)> first_line;
    bool window;  // without a display, a window that was to be shown is reported as missing
    bool lock;    // a lock file was made (and removed again)
    bool game;    // the game was started
    bool log;     // a log of the start was written; it begins as the output does
};

// Named by its name in test listings.
void PrintTo(const first_contact_case& c, std::ostream* out) { *out << c.name; }

void nothing(const game_folder&) {}
std::function<std::string(const game_folder&)> line(const std::string& text) {
    return [text](const game_folder&) { return text; };
}

class FirstContact : public testing::TestWithParam<first_contact_case> {};

TEST_P(FirstContact, StatusFirstLineAndWhatAppeared) {
    const first_contact_case& c = GetParam();
    game_folder folder;
    c.prepare(folder);
    folder.control("exit 0");
    // Creating or removing a lock file changes its folder's time; an old time shows any change.
    const auto long_ago = fs::file_time_type::clock::now() - std::chrono::hours(1);
    fs::last_write_time(folder.lock_dir().path(), long_ago);

    launcher_session::options options;
    options.unset = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"};
    launcher_session launcher(folder, c.args, options);
    ASSERT_EQ(launcher.wait_exit(), c.status) << launcher.output();
    // The pseudo-terminal may hold output the reader has not taken yet when the launcher ends.
    ASSERT_TRUE(test::wait_until([&] { return launcher.output().find('\n') != std::string::npos; }))
        << launcher.output();

    const std::string expected = c.first_line(folder);
    const std::string output = launcher.output();
    if (expected.size() > 3 && expected.substr(expected.size() - 3) == "...") {
        EXPECT_EQ(first_line(output).substr(0, expected.size() - 3), expected.substr(0, expected.size() - 3));
    } else {
        EXPECT_EQ(first_line(output), expected);
    }
    EXPECT_EQ(output.find("No display for the mod menu") != std::string::npos, c.window) << output;
    EXPECT_EQ(fs::last_write_time(folder.lock_dir().path()) != long_ago, c.lock);
    EXPECT_FALSE(fs::exists(folder.lock_path()));
    EXPECT_EQ(fs::exists(folder.dir() / "sim-args.txt"), c.game);
    EXPECT_EQ(fs::exists(folder.start_log_path()), c.log);
    if (c.log) {
        EXPECT_EQ(first_line(test::read_file(folder.start_log_path())), first_line(output));
    }
}

INSTANTIATE_TEST_SUITE_P(
    HelpVersionAndTheGameFolder, FirstContact,
    testing::Values(
        first_contact_case{"help", {"--help"}, nothing, 0,
                           line("Usage: q3a-launcher [--debug | --rawdebug] [GAME ARGUMENT]..."),
                           false, false, false, false},
        first_contact_case{"help_without_a_game", {"+set", "fs_game", "arena", "--help"}, remove_game, 0,
                           line("Usage: q3a-launcher [--debug | --rawdebug] [GAME ARGUMENT]..."),
                           false, false, false, false},
        first_contact_case{"version_among_game_arguments", {"+set", "fs_game", "arena", "--version"}, nothing, 0,
                           line(std::string("q3a-launcher ") + Q3AL_VERSION), false, false, false, false},
        first_contact_case{"no_game", {}, remove_game, 2, no_game_line, false, true, false, true},
        first_contact_case{"a_folder_in_the_game's_place",
                           {"+set", "fs_game", "baseq3"},
                           [](const game_folder& f) {
                               remove_game(f);
                               fs::create_directory(f.dir() / "qgame.so");
                           },
                           2, no_game_line, false, true, false, true},
        first_contact_case{"a_dangling_link_in_the_game's_place",
                           {"+set", "fs_game", "baseq3"},
                           [](const game_folder& f) {
                               remove_game(f);
                               fs::create_symlink(f.dir() / "gone", f.dir() / "qgame.so");
                           },
                           2, no_game_line, false, true, false, true},
        first_contact_case{"a_game_that_is_not_executable",
                           {},
                           [](const game_folder& f) {
                               fs::permissions(f.dir() / "qgame.so",
                                               fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec,
                                               fs::perm_options::remove);
                           },
                           2, not_executable_line, false, true, false, true},
        // The same folder with its game, for comparison: the window is tried, or the game starts.
        first_contact_case{"a_game_and_no_mod_named", {}, nothing, 2,
                           line("[DEBUG] No display for the mod menu..."), true, true, false, true},
        first_contact_case{"a_game_and_a_mod_named", {"+set", "fs_game", "baseq3"}, nothing, 0,
                           line("[DEBUG] Failed to open playlist.txt..."), false, true, true, true},
        // The engine takes setting names in any letter case.
        first_contact_case{"a_mod_named_in_capitals", {"+set", "FS_GAME", "baseq3"}, nothing, 0,
                           line("[DEBUG] Failed to open playlist.txt..."), false, true, true, true}),
    [](const testing::TestParamInfo<first_contact_case>& info) {
        std::string name;
        for (char c : info.param.name) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return name;
    });

TEST(StartLog, AFailedStartWithoutATerminalIsToldInTheLogOfTheStartAlone) {
    game_folder folder;
    remove_game(folder);
    folder.state_dir().write("q3a-launcher/last-start.log", "[DEBUG] an older start\nits second line\n");
    launcher_session::options options;
    options.output_on_terminal = false;
    options.unset = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"};
    launcher_session launcher(folder, {}, options);
    EXPECT_EQ(launcher.wait_exit(), 2);
    EXPECT_EQ(test::read_file(folder.start_log_path()), no_game_line(folder) + "\n");  // the older log is gone
    EXPECT_EQ(launcher.output(), "");
}

// The check that the launcher has sound at all comes before the game, and ends the start.
TEST(AudioCheck, AnAudioOutputThatDoesNotOpenEndsTheStartBeforeTheGame) {
    game_folder folder;
    launcher_session::options options;
    options.env["SDL_AUDIODRIVER"] = "no_such_driver";
    launcher_session launcher(folder, {"+set", "fs_game", "arena"}, options);
    EXPECT_EQ(launcher.wait_exit(), 2);
    ASSERT_TRUE(
        test::wait_until([&] { return launcher.output().find('\n') != std::string::npos; }));
    EXPECT_EQ(first_line(launcher.output()),
              "[DEBUG] Cannot open the audio output: Audio target 'no_such_driver' not available");
    EXPECT_FALSE(fs::exists(folder.dir() / "sim-args.txt"));
    EXPECT_FALSE(fs::exists(folder.lock_path()));
}

class StartFailureOnX11 : public testing::Test {
protected:
    void SetUp() override {
        if (!test::virtual_display::installed()) GTEST_SKIP() << "Xvfb or xdotool is not installed";
        ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
        options.output_on_terminal = false;
        options.env["DISPLAY"] = display.name();
        options.unset = {"QT_QPA_PLATFORM", "WAYLAND_DISPLAY"};
    }

    test::virtual_display display;
    game_folder folder;
    launcher_session::options options;
};

TEST_F(StartFailureOnX11, IsShownInADialogUntilThePlayerDismissesIt) {
    remove_game(folder);
    launcher_session launcher(folder, {}, options);
    const std::string window = display.xdotool(std::string("search --sync --onlyvisible --name ") + DIALOG_TITLE);
    ASSERT_FALSE(window.empty()) << "no dialog on " << display.name();
    EXPECT_FALSE(launcher.wait_exit(0.0));  // waiting for the player
    EXPECT_FALSE(fs::exists(folder.lock_path()));
    EXPECT_EQ(test::read_file(folder.start_log_path()), no_game_line(folder) + "\n");

    display.xdotool("windowfocus --sync " + window.substr(0, window.find('\n')) + " key Return");
    EXPECT_EQ(launcher.wait_exit(), 2);
    // Qt's own warnings on the standard error stream may be there; the launcher's line is not.
    EXPECT_EQ(launcher.output().find("No game here"), std::string::npos) << launcher.output();
}

TEST_F(StartFailureOnX11, AnotherInstanceRunningStaysSilent) {
    const test::held_lock other_instance(folder);
    launcher_session launcher(folder, {"+set", "fs_game", "baseq3"}, options);
    // A dialog would keep the launcher until someone dismissed it.
    EXPECT_EQ(launcher.wait_exit(), 1);
    EXPECT_EQ(display.xdotool(std::string("search --onlyvisible --name ") + DIALOG_TITLE), "");
    EXPECT_FALSE(fs::exists(folder.start_log_path()));
}

}  // namespace
}  // namespace q3al
