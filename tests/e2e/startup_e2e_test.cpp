// A player's first contact with the real launcher: --help and --version, a folder without a usable
// game, and start-up failures told to a player who has no terminal (in the log of the start, and
// in a dialog on a virtual X server of the test's own).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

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
                           line("Usage: q3a-launcher [--debug] [--rawdebug] [game-argument]..."),
                           false, false, false, false},
        first_contact_case{"help_without_a_game", {"+set", "fs_game", "arena", "--help"}, remove_game, 0,
                           line("Usage: q3a-launcher [--debug] [--rawdebug] [game-argument]..."),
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

// Started with standard streams closed, or its output on a full disk, the launcher puts
// "/dev/null" on each closed one before it opens anything: the lock, the game's terminal and the
// music get descriptors of their own, and nothing written to standard error reaches the game.
TEST(StandardStreams, ClosedOnesAreHeldByDevNullAndTheGameRunsAndEnds) {
    struct streams_case {
        std::string name;
        std::map<int, std::string> streams;  // as the launcher is started
        std::map<int, std::string> seen;     // what its descriptors then name
    };
    const std::vector<streams_case> cases = {
        {"output closed", {{1, ""}}, {{1, "/dev/null"}}},
        {"error closed", {{2, ""}}, {{2, "/dev/null"}}},
        {"all closed",
         {{0, ""}, {1, ""}, {2, ""}},
         {{0, "/dev/null"}, {1, "/dev/null"}, {2, "/dev/null"}}},
        {"output on a full disk", {{1, "/dev/full"}}, {{1, "/dev/full"}}},
    };
    for (const streams_case& c : cases) {
        SCOPED_TRACE(c.name);
        game_folder folder;
        launcher_session::options options;
        options.streams = c.streams;
        launcher_session launcher(folder, {"+set", "fs_game", "baseq3"}, options);
        ASSERT_TRUE(folder.game_started());
        ASSERT_TRUE(fs::exists(folder.lock_path()));
        for (const auto& [stream, name] : c.seen) {
            EXPECT_EQ(fs::read_symlink("/proc/" + std::to_string(launcher.pid()) + "/fd/" +
                                       std::to_string(stream)),
                      name)
                << stream;
        }
        folder.control("exit 0");
        EXPECT_EQ(launcher.wait_exit(), 0);
        EXPECT_FALSE(fs::exists(folder.lock_path()));
    }
}

void give_to(const fs::path& folder, uid_t user) {
    ASSERT_EQ(::lchown(folder.c_str(), user, user), 0);
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        ASSERT_EQ(::lchown(entry.path().c_str(), user, user), 0);
    }
}

// The lock as two users see it in a shared temporary folder (sticky and open to all, as /tmp is):
// what one user puts at the other's lock path never stops the other's start, is named for what it
// is and is left alone. The tests run as root, who may do anything: the launcher runs as a player
// of its own (setpriv), and what the other user puts there is given to that user.
TEST(LockOfTwoUsers, WhatIsInTheLocksPlaceIsNamedAndNeverStopsTheStart) {
    if (!fs::exists("/usr/bin/setpriv")) GTEST_SKIP() << "setpriv is not installed";
    if (::geteuid() != 0) GTEST_SKIP() << "acting as two users needs root";
    constexpr uid_t OTHER = 4711;
    constexpr uid_t PLAYER = 4712;
    struct plant_case {
        std::string name;
        std::function<void(const game_folder&, launcher_session::options&)> plant;
        // What the launcher says first: "" for nothing about the lock.
        std::function<std::string(const fs::path& lock, const fs::path& own_dir)> said;
        int status;
        bool in_own_dir;  // the lock is taken in the player's own folder
    };
    const auto other_users = [](const fs::path& path) {
        ASSERT_EQ(::lchown(path.c_str(), OTHER, OTHER), 0);
    };
    const auto blocked = [](const std::string& what) {
        return [what](const fs::path& lock, const fs::path& own_dir) {
            return "[DEBUG] The lock file " + lock.string() + " " + what +
                   "; the lock is kept in " + own_dir.string() + " instead";
        };
    };
    const std::vector<plant_case> cases = {
        {"another user's link to nowhere",
         [&](const game_folder& f, launcher_session::options&) {
             fs::create_symlink("/nowhere", f.lock_path());
             other_users(f.lock_path());
         },
         blocked("belongs to another user"), 0, true},
        {"another user's file, readable by all",
         [&](const game_folder& f, launcher_session::options&) {
             f.lock_dir().write(f.lock_path().filename().string(), "1");
             fs::permissions(f.lock_path(), fs::perms(0644));
             other_users(f.lock_path());
         },
         blocked("belongs to another user"), 0, true},
        {"a FIFO of the player's",
         [](const game_folder& f, launcher_session::options&) {
             ASSERT_EQ(::mkfifo(f.lock_path().c_str(), 0600), 0);
             ASSERT_EQ(::lchown(f.lock_path().c_str(), PLAYER, PLAYER), 0);
         },
         blocked("is not a regular file"), 0, true},
        {"another user's link and folder in the player's own folder's place",
         [&](const game_folder& f, launcher_session::options&) {
             fs::create_symlink("/nowhere", f.lock_path());
             other_users(f.lock_path());
             fs::create_directory(f.lock_dir() / ("q3a-launcher-" + std::to_string(PLAYER)));
             other_users(f.lock_dir() / ("q3a-launcher-" + std::to_string(PLAYER)));
         },
         [](const fs::path&, const fs::path& own_dir) {
             return "[DEBUG] Cannot create the lock file: " + own_dir.string() +
                    " belongs to another user";
         },
         2, false},
        {"a runtime folder the player cannot write",
         [&](const game_folder& f, launcher_session::options& options) {
             const fs::path runtime = f.lock_dir() / "run";
             fs::create_directory(runtime);
             fs::permissions(runtime, fs::perms(0700));
             other_users(runtime);
             options.env["XDG_RUNTIME_DIR"] = runtime.string();
         },
         [](const fs::path&, const fs::path&) { return std::string(); }, 0, false},
    };
    for (const plant_case& c : cases) {
        SCOPED_TRACE(c.name);
        game_folder folder;
        give_to(folder.dir().path(), PLAYER);
        give_to(folder.state_dir().path(), PLAYER);
        fs::permissions(folder.lock_dir().path(), fs::perms(01777));
        launcher_session::options options;
        options.program = {"/usr/bin/setpriv",
                           "--reuid=" + std::to_string(PLAYER),
                           "--regid=" + std::to_string(PLAYER),
                           "--clear-groups",
                           "--",
                           Q3AL_LAUNCHER_PATH};
        c.plant(folder, options);
        struct stat planted {};
        const bool anything_planted = ::lstat(folder.lock_path().c_str(), &planted) == 0;
        const fs::path own_dir = folder.lock_dir() / ("q3a-launcher-" + std::to_string(PLAYER));
        const fs::path lock =
            c.in_own_dir ? own_dir / folder.lock_path().filename() : folder.lock_path();

        launcher_session launcher(folder, {"+set", "fs_game", "baseq3"}, options);
        if (c.status == 0) {
            ASSERT_TRUE(folder.game_started()) << launcher.output();
            EXPECT_TRUE(fs::exists(fs::symlink_status(lock)));
            folder.control("exit 0");
        }
        EXPECT_EQ(launcher.wait_exit(), c.status) << launcher.output();
        const std::string said = c.said(folder.lock_path(), own_dir);
        if (!said.empty()) {
            EXPECT_EQ(first_line(launcher.output()), said);
        } else {
            EXPECT_EQ(launcher.output().find("lock file"), std::string::npos) << launcher.output();
        }
        EXPECT_EQ(launcher.output().find("Another instance"), std::string::npos);
        if (c.in_own_dir) {
            EXPECT_FALSE(fs::exists(fs::symlink_status(lock)));  // removed at the end
        }
        if (anything_planted) {
            struct stat after {};
            ASSERT_EQ(::lstat(folder.lock_path().c_str(), &after), 0);
            EXPECT_EQ(after.st_ino, planted.st_ino);  // left as it was
        } else {
            EXPECT_FALSE(fs::exists(fs::symlink_status(folder.lock_path())));
        }
    }
}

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

// The checks at a start come in this order: --help and --version, another launcher of the same
// user, the game in the folder, the mod window. A start from the wrong folder while another
// launcher runs is turned away as the second launcher it is.
TEST(StartChecks, AnotherLauncherRunningComesBeforeTheGameFolder) {
    game_folder folder;
    remove_game(folder);
    const test::held_lock other_instance(folder);
    launcher_session launcher(folder, {});
    EXPECT_EQ(launcher.wait_exit(), 1);
    ASSERT_TRUE(test::wait_until([&] { return launcher.output().find('\n') != std::string::npos; }));
    EXPECT_EQ(first_line(launcher.output()), "Another instance is already running.");
}

// The roff text of a section of the manual, as man shows it: a line a ".br", the words of a
// macro line that alternates its fonts (.RB, .RI) joined without spaces, "\-" a dash.
std::vector<std::string> manual_section(const std::string& title) {
    std::istringstream manual(test::read_file(Q3AL_MANUAL_PATH));
    std::vector<std::string> lines;
    std::string shown;
    bool inside = false;
    for (std::string line; std::getline(manual, line);) {
        if (line.starts_with(".SH")) {
            if (inside) break;
            inside = line == ".SH " + title;
            continue;
        }
        if (!inside) continue;
        if (line == ".br" || line == ".TP" || line == ".PP") {
            if (!shown.empty()) lines.push_back(shown);
            shown.clear();
            continue;
        }
        std::string words = line;
        if (line.starts_with('.')) {
            const std::size_t space = line.find(' ');
            const std::string macro = line.substr(1, space - 1);
            words = space == std::string::npos ? "" : line.substr(space + 1);
            if (macro.size() == 2) std::erase(words, ' ');
        }
        for (std::size_t at = words.find("\\-"); at != std::string::npos; at = words.find("\\-", at))
            words.erase(at, 1);
        if (!shown.empty() && !words.empty()) shown += ' ';
        shown += words;
    }
    if (!shown.empty()) lines.push_back(shown);
    return lines;
}

// --help shows the manual's synopsis word for word, names the switches the manual names, and
// names a manual that can be opened before the program is installed.
TEST(Help, AgreesWithTheManual) {
    game_folder folder;
    launcher_session launcher(folder, {"--help"});
    ASSERT_EQ(launcher.wait_exit(), 0);
    // The pseudo-terminal may hold output the reader has not taken yet when the launcher ends.
    ASSERT_TRUE(test::wait_until([&] {
        const std::string output = launcher.output();
        const std::size_t manual = output.find("The manual: ");
        return manual != std::string::npos && output.find('\n', manual) != std::string::npos;
    }));
    const std::vector<std::string> help = launcher.output_lines();

    const std::vector<std::string> synopsis = manual_section("SYNOPSIS");
    ASSERT_EQ(synopsis.size(), 2u) << testing::PrintToString(synopsis);
    ASSERT_GE(help.size(), 2u);
    EXPECT_EQ(help[0], "Usage: " + synopsis[0]);
    EXPECT_EQ(help[1], "       " + synopsis[1]);

    std::set<std::string> help_switches;
    for (const std::string& line : help) {
        if (line.starts_with("  --")) help_switches.insert(line.substr(2, line.find(' ', 2) - 2));
    }
    std::set<std::string> manual_switches;
    for (const std::string& line : manual_section("OPTIONS")) {
        if (line.starts_with("--")) manual_switches.insert(line.substr(0, line.find(' ')));
    }
    EXPECT_EQ(help_switches, (std::set<std::string>{"--debug", "--rawdebug", "--help", "--version"}));
    EXPECT_EQ(manual_switches, help_switches);

    // Built from this checkout and not installed: the page in the checkout.
    EXPECT_NE(std::find(help.begin(), help.end(), std::string("The manual: man -l ") + Q3AL_MANUAL_PATH), help.end())
        << launcher.output();
}

// --help and --version are answered by the program alone: the modules (the music libraries, the
// desktop's bus, the window's toolkit, ICU) and what they link are not loaded for them. The
// dynamic loader's own record of the files it loads tells.
class OwnAnswer : public testing::TestWithParam<const char*> {};

const std::vector<const char*> MODULES_AND_THEIR_LIBRARIES = {
    "q3a-launcher-", "libSDL2", "libsdbus-c++", "libsystemd", "libQt6", "libicu"};

launcher_session::options recording_loads(const game_folder& folder) {
    launcher_session::options options;
    options.env["LD_DEBUG"] = "files";
    options.streams[2] = folder.dir().write("loaded.txt", "").string();
    return options;
}

TEST_P(OwnAnswer, LoadsNoModule) {
    game_folder folder;
    launcher_session launcher(folder, {GetParam()}, recording_loads(folder));
    ASSERT_EQ(launcher.wait_exit(), 0);
    const std::string loaded = test::read_file(folder.dir() / "loaded.txt");
    ASSERT_NE(loaded.find("file=libstdc++"), std::string::npos) << "no record of the loaded files";
    for (const char* library : MODULES_AND_THEIR_LIBRARIES) {
        EXPECT_EQ(loaded.find(library), std::string::npos) << library;
    }
}

INSTANTIATE_TEST_SUITE_P(Switches, OwnAnswer, testing::Values("--help", "--version"));

// A start whose texts are all ASCII starts the game without ICU: ICU is loaded for the first text
// that is not, and the music libraries and the desktop's bus only once the game runs. When the game
// has written its arguments down, the launcher's record shows none of ICU.
TEST(GameFirst, ICUIsNotLoadedBeforeTheGameRuns) {
    game_folder folder;
    launcher_session launcher(folder, {"+set", "fs_game", "baseq3"}, recording_loads(folder));
    ASSERT_TRUE(folder.game_started()) << launcher.output();
    const std::string loaded = test::read_file(folder.dir() / "loaded.txt");
    ASSERT_NE(loaded.find("file=libstdc++"), std::string::npos) << "no record of the loaded files";
    EXPECT_EQ(loaded.find("libicu"), std::string::npos);
    EXPECT_EQ(loaded.find("q3a-launcher-unicode"), std::string::npos);
    folder.control("exit 0");
    EXPECT_EQ(launcher.wait_exit(), 0) << launcher.output();
}

// The check that the launcher has sound at all runs while the game starts. When it fails, or has
// not answered within 5 s, the start ends with its message and status as before, and the game that
// has started is ended through its "quit". SDL's own disk driver stands in for an output that
// hangs: it opens its file for writing, and a FIFO that nobody reads keeps that open waiting.
struct audio_check_case {
    std::string name;
    std::string driver;  // SDL's
    std::string failure;
};

void PrintTo(const audio_check_case& c, std::ostream* out) { *out << c.name; }

class AudioCheck : public testing::TestWithParam<audio_check_case> {};

TEST_P(AudioCheck, AnAudioOutputThatDoesNotOpenEndsTheStartAndTheGame) {
    game_folder folder;
    launcher_session::options options;
    options.env["SDL_AUDIODRIVER"] = GetParam().driver;
    const fs::path unread = folder.dir() / "unread";
    ASSERT_EQ(::mkfifo(unread.c_str(), 0600), 0);
    options.env["SDL_DISKAUDIOFILE"] = unread.string();
    launcher_session launcher(folder, {"+set", "fs_game", "arena"}, options);
    EXPECT_EQ(launcher.wait_exit(), 2);
    const std::string failure = "[DEBUG] Cannot open the audio output: " + GetParam().failure;
    ASSERT_TRUE(test::wait_until([&] {
        const std::vector<std::string> lines = launcher.output_lines();
        return std::find(lines.begin(), lines.end(), failure) != lines.end();
    })) << launcher.output();
    EXPECT_NE(test::read_file(folder.start_log_path()).find(failure + "\n"), std::string::npos);
    EXPECT_EQ(test::read_file(folder.dir() / "sim-ended.txt"), "quit\n");
    EXPECT_FALSE(fs::exists(folder.lock_path()));
}

INSTANTIATE_TEST_SUITE_P(
    FailedOrTooSlow, AudioCheck,
    testing::Values(audio_check_case{"no_such_driver", "no_such_driver",
                                     "Audio target 'no_such_driver' not available"},
                    audio_check_case{"an_output_that_hangs", "disk", "it did not open within 5 s"}),
    [](const testing::TestParamInfo<audio_check_case>& info) { return info.param.name; });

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
