// The Windows program end to end under wine: q3a-launcher.exe as a player gets it (music and
// window linked in), the engine simulator built for Windows as qgame.dll, the launcher started
// from here like the Linux one, and its window on a virtual X server where xdotool presses keys.
// The cases run one after the other in one process, on one X server: wine keeps the display it
// first saw for the whole wine folder while its server lives.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "e2e/mod_menu.h"
#include "harness/launcher_session.h"
#include "harness/tones.h"
#include "harness/virtual_display.h"
#include "harness/wait.h"

namespace q3al {
namespace {

using test::game_folder;
using test::launcher_session;
using test::wait_until;

// A user and an argument outside any ANSI code page: they must arrive as they are.
constexpr const char* USER = "j\xc3\xbcrgen\xe2\x98\x83";
constexpr const char* PLAYER_NAME = "J\xc3\xbcrgen \xe2\x98\x83";

test::virtual_display* display = nullptr;

class display_environment : public testing::Environment {
  public:
    void SetUp() override {
        if (test::virtual_display::installed())
            display_ = std::make_unique<test::virtual_display>();
        display = display_.get();
    }
    void TearDown() override {
        display = nullptr;
        display_.reset();
    }

  private:
    std::unique_ptr<test::virtual_display> display_;
};

const auto* const registered = testing::AddGlobalTestEnvironment(new display_environment);

// The Windows launcher under wine, its window on `on`, its lock in the folder's own.
launcher_session::options wine_options(const game_folder& folder, const test::virtual_display& on) {
    launcher_session::options options;
    options.program = {Q3AL_WINE_PROGRAM, Q3AL_WINDOWS_LAUNCHER_PATH};
    options.output_on_terminal = false;  // wine's console would draw on a terminal
    options.env["DISPLAY"] = on.name();
    options.env["LOGNAME"] = USER;
    // wine gives its programs TEMP and TMP of its own; TMPDIR, looked at first, goes through.
    options.env["TMPDIR"] = folder.lock_dir().str();
    return options;
}

std::filesystem::path wine_lock_path(const game_folder& folder) {
    return folder.lock_dir() / (std::string("q3a_launcher.lock_") + USER + ".lock");
}

class UnderWine : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(display != nullptr && !display->name().empty())
            << "Xvfb and xdotool are needed";
        folder.dir().write("arena/zz-arena.pk3", "");
        folder.dir().write("arena/description.txt", "^1Rocket ^7Arena 3\n");
    }

    launcher_session::options wine_options() const { return q3al::wine_options(folder, *display); }
    void start(const std::vector<std::string>& args) {
        launcher = std::make_unique<launcher_session>(folder, args, wine_options());
    }

    std::filesystem::path lock_path() const { return wine_lock_path(folder); }
    bool game_started(double seconds) {
        return wait_until([&] { return std::filesystem::exists(folder.dir() / "sim-env.txt"); },
                          seconds);
    }
    std::vector<std::string> game_args(std::size_t count) {
        wait_until([&] { return folder.game_args().size() >= count; }, 20.0);
        return folder.game_args();
    }

    game_folder folder{Q3AL_WINDOWS_ENGINE_SIM_PATH, "qgame.dll"};
    std::unique_ptr<launcher_session> launcher;
};

// The simulator behaves as ioquake3 on Windows: it reads nothing from its standard input, writes
// its console into its log, its volume into q3config.cfg, runs the keys file and answers the status
// question on UDP.
TEST_F(UnderWine, TheArenaModIsFollowedThroughTheLogATrackPlaysAndTheEndRemovesTheLock) {
    // A track named outside the ANSI code page too, in OGG: SDL2_mixer decodes it with stb_vorbis.
    test::write_ogg_tone(folder.dir() / "arena/music/M\xc3\xb6tley \xe2\x98\x83.ogg", 30.0);
    folder.dir().write("arena/music/playlist.txt", "M\xc3\xb6tley \xe2\x98\x83.ogg\n");
    folder.control("set s_musicvolume 0.5");
    folder.control("ui");
    const std::string home = (folder.dir() / "home").string();
    start({"+set", "fs_game", "arena", "+set", "fs_homepath", home, "+set", "name", PLAYER_NAME});

    EXPECT_EQ(game_args(17), (std::vector<std::string>{
                                 "./qgame.dll", "+set", "ttycon", "1", "+set", "logfile", "2",
                                 "+exec", "q3a-launcher-keys.cfg", "+set", "fs_game", "arena",
                                 "+set", "fs_homepath", home, "+set", "name", PLAYER_NAME}));
    EXPECT_TRUE(std::filesystem::exists(lock_path())) << launcher->output();
    {
        // The lock, under a name outside the ANSI code page, is read back by a second launcher.
        launcher_session second(folder, {"+set", "fs_game", "arena"}, wine_options());
        EXPECT_EQ(second.wait_exit(30.0), 1);
        EXPECT_TRUE(second.wait_for_output("Another instance is already running.", 5.0))
            << second.output();
    }
    // The mod is followed, the keys file has run, and the volume is the one of the game's config.
    EXPECT_TRUE(launcher->wait_for_output(
        "[DEBUG] Active mod is Rocket Arena 3 - enabling music playback", 30.0))
        << launcher->output();
    EXPECT_NE(test::read_file(folder.dir() / "arena/q3a-launcher-keys.cfg")
                  .find("bind ] \"s_musicvolume; echo ]\\nexttrack; exec q3a-launcher-next.cfg\""),
              std::string::npos);
    // An arena map loads: its arena comes from the server's status reply, and a track starts.
    folder.control("map ra3map1 Arena Number 2");
    EXPECT_TRUE(launcher->wait_for_output("[DEBUG] RA3 map detected. Advancing track.", 30.0))
        << launcher->output();
    EXPECT_TRUE(launcher->wait_for_output(
        "[DEBUG] Playing: M\xc3\xb6tley \xe2\x98\x83 at volume 0.5", 30.0))
        << launcher->output();
    // Before the player presses a key, its file already names what the press does: the pause key
    // the track it pauses, the next key the track it starts (the only one, again). The press then
    // shows the title of the track it started, not the one before.
    const auto file_holds = [&](const char* name, const std::string& text) {
        return wait_until(
            [&] {
                const auto path = folder.dir() / "arena" / name;
                return std::filesystem::exists(path) && test::read_file(path).find(text) != std::string::npos;
            },
            20.0);
    };
    // The game is shown the title in its nearest ASCII, as on a console typed into; the launcher's
    // own lines keep it as the file names it.
    EXPECT_TRUE(file_holds("q3a-launcher-pause.cfg", "echo \"Paused: Motley ?\"\n"));
    EXPECT_TRUE(file_holds("q3a-launcher-next.cfg", "echo \"Playing: Motley ?\"\n"));
    const int starts = launcher->count_output("[DEBUG] Playing: M\xc3\xb6tley");
    folder.control("key ]");
    EXPECT_TRUE(wait_until(
        [&] {
            return test::read_file(folder.dir() / "home/arena/qconsole.log")
                       .find("Playing: Motley ?") != std::string::npos;
        },
        20.0));
    EXPECT_TRUE(wait_until([&] { return launcher->count_output("[DEBUG] Playing: M\xc3\xb6tley") > starts; }, 20.0))
        << launcher->output();

    // The game ends: so does the launcher, and its lock goes.
    folder.control("exit 0");
    EXPECT_EQ(launcher->wait_exit(30.0), 0) << launcher->output();
    EXPECT_FALSE(std::filesystem::exists(lock_path()));
}

// The simulator behaves as Quake3e's Windows build: its home, log and config are in the game
// folder, it writes its config only at a file-system restart and at its end, and it lists no
// search path. The player starts the base game and chooses the arena mod in the game's menu.
TEST_F(UnderWine, Quake3eTheModComesFromTheServerOfTheFirstMapAndTheVolumeFromTheEngine) {
    test::write_ogg_tone(folder.dir() / "arena/music/one.ogg", 30.0);
    test::write_ogg_tone(folder.dir() / "arena/music/two.ogg", 30.0);
    folder.dir().write("arena/music/playlist.txt", "one.ogg\ntwo.ogg\n");
    // The mod's config, as the engine saved it in an earlier session started in the mod: the
    // launcher's keys among the player's bindings.
    folder.dir().write("arena/q3config.cfg",
                       "unbindall\n"
                       "bind ] \"s_musicvolume; echo ]\\nexttrack; exec q3a-launcher-next.cfg\"\n"
                       "seta s_musicvolume \"0.6\"\n");
    folder.dir().write("baseq3/pak0.pk3", "");
    folder.control("mode quake3e");
    folder.control("ui");
    start({"+set", "fs_game", "baseq3"});
    ASSERT_TRUE(game_started(30.0)) << launcher->output();
    // The start config has printed the volume into the log in the game folder.
    EXPECT_TRUE(wait_until(
        [&] {
            return test::read_file(folder.dir() / "baseq3/qconsole.log")
                       .find("\"s_musicVolume\" is:\"0.25^7\"") != std::string::npos;
        },
        30.0));

    // The mod is chosen in the menu: no search path names it, only the first map's server does.
    folder.control("game arena");
    folder.control("map ra3map1 Arena Number 2");
    EXPECT_TRUE(launcher->wait_for_output(
        "[DEBUG] Active mod is Rocket Arena 3 - enabling music playback", 30.0))
        << launcher->output();
    EXPECT_TRUE(launcher->wait_for_output("[DEBUG] RA3 map detected. Advancing track.", 30.0))
        << launcher->output();
    // The engine wrote the mod's config at the map load: it gives the first track's volume.
    EXPECT_TRUE(launcher->wait_for_output("[DEBUG] Set music volume to 0.6 by game client.", 30.0))
        << launcher->output();

    // The volume changes in the game's menu, which Quake3e does not write into its config; a key
    // press prints it, and the music follows.
    folder.control("set s_musicvolume 0.4");
    folder.control("key ]");
    EXPECT_TRUE(launcher->wait_for_output("[DEBUG] Set music volume to 0.4 by game client.", 30.0))
        << launcher->output();
    EXPECT_NE(test::read_file(folder.dir() / "arena/q3config.cfg").find("\"0.6\""),
              std::string::npos);
    // The message file is in the mod the server named.
    EXPECT_TRUE(wait_until(
        [&] { return std::filesystem::exists(folder.dir() / "arena/q3a-launcher-message.cfg"); },
        20.0));

    folder.control("exit 0");
    EXPECT_EQ(launcher->wait_exit(30.0), 0) << launcher->output();
}

// A windowed program has no terminal: why it could not start is told in the system's message box.
TEST_F(UnderWine, AMissingGameIsToldInADialog) {
    std::filesystem::remove(folder.dir() / "qgame.dll");
    start({"+set", "fs_game", "arena"});
    std::string dialog =
        display->xdotool("search --sync --onlyvisible --name \"q3a-launcher could not start\"");
    ASSERT_FALSE(dialog.empty()) << launcher->output();
    dialog = dialog.substr(0, dialog.find('\n'));
    display->xdotool("windowfocus --sync " + dialog + " key Return");
    EXPECT_EQ(launcher->wait_exit(30.0), 2) << launcher->output();
    EXPECT_NE(launcher->output().find("No game here: ./qgame.dll not found"), std::string::npos)
        << launcher->output();
    EXPECT_FALSE(std::filesystem::exists(lock_path()));
}

// The game's end as a player ends it on Windows: its window is asked to close, as by its close
// button. The channel's own case, run under wine with the display the window needs.
TEST_F(UnderWine, TheGamesWindowIsAskedToCloseAtTheEnd) {
    launcher_session::options options = wine_options();
    options.program = {Q3AL_WINE_PROGRAM, Q3AL_WINDOWS_CHANNEL_TEST_PATH};
    launcher_session test_run(folder, {"--gtest_filter=GameChannel.TheGameIsEndedAsAPlayerEndsIt"},
                              options);
    EXPECT_EQ(test_run.wait_exit(120.0), 0) << test_run.output();
    EXPECT_TRUE(test_run.wait_for_output("[  PASSED  ] 1 test.", 1.0)) << test_run.output();
    EXPECT_EQ(test_run.count_output("SKIPPED"), 0) << test_run.output();
}

}  // namespace

// The Win32 window's row of the menu's shared cases (mod_menu_e2e_test.cpp): on the one X server
// of this program, the window's keys and the engine's keys file among the game's arguments.
std::vector<test::menu_platform> test::menu_platforms() {
    return {{
        .name = "Win32",
        .make_folder =
            [] { return std::make_unique<game_folder>(Q3AL_WINDOWS_ENGINE_SIM_PATH, "qgame.dll"); },
        .display =
            [] { return std::shared_ptr<test::virtual_display>(std::shared_ptr<void>(), display); },
        .options = wine_options,
        .game_args_ahead = {"./qgame.dll", "+set", "ttycon", "1", "+set", "logfile", "2", "+exec",
                            "q3a-launcher-keys.cfg"},
        .lock_path = wine_lock_path,
    }};
}

}  // namespace q3al
