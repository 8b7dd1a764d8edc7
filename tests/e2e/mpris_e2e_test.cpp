// The desktop's media keys and now-playing display: the real launcher with the simulated engine on
// a private session bus of the test's own, and the real playerctl as the desktop.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "harness/launcher_session.h"
#include "harness/private_bus.h"
#include "harness/tones.h"
#include "harness/wait.h"

namespace q3al {
namespace {

using test::game_folder;
using test::launcher_session;

using test::command_result;
using test::have_program;
using test::private_bus;
using test::quoted;
using test::run;

class MediaKeys : public testing::Test {
protected:
    void SetUp() override {
        for (const char* program : {"dbus-daemon", "dbus-send", "playerctl"}) {
            if (!have_program(program)) GTEST_SKIP() << program << " is not installed: no session bus to test on";
        }
        bus = std::make_unique<private_bus>();
        ASSERT_FALSE(bus->address().empty()) << "dbus-daemon did not start a session bus";
        for (const char* name : {"a", "b", "c"}) {
            test::write_wav_tone(folder.dir() / "arena/music" / (std::string(name) + ".wav"), 60.0);
        }
        folder.dir().write("arena/music/playlist.txt", "a.wav\nb.wav\nc.wav\n");
    }
    void TearDown() override {
        if (!launcher) return;
        if (HasFailure()) std::cerr << launcher->output() << test::read_file(folder.dir() / "sim-received.txt");
        folder.control("exit 0");
        EXPECT_EQ(launcher->wait_exit(), 0);
    }

    void start() {
        launcher_session::options options;
        options.env["DBUS_SESSION_BUS_ADDRESS"] = bus->address();
        launcher = std::make_unique<launcher_session>(
            folder, std::vector<std::string>{"--debug", "+set", "fs_game", "arena"}, options);
    }

    command_result playerctl(const std::string& args) const {
        return run("DBUS_SESSION_BUS_ADDRESS=" + quoted(bus->address()) + " playerctl -p q3a_launcher " + args +
                   " 2>/dev/null");
    }
    bool player_shows(const std::string& args, const std::string& expected) const {
        return test::wait_until([&] { return playerctl(args).output == expected; });
    }

    // The title of the track the game was told of last, from the announcements it received.
    std::optional<std::string> announced() const {
        std::optional<std::string> title;
        for (const std::string& line : folder.received()) {
            static const std::string prefix = "echo \"Playing: ";
            const std::size_t at = line.rfind(prefix);
            if (at != std::string::npos && line.ends_with('"')) {
                title = line.substr(at + prefix.size(), line.size() - at - prefix.size() - 1);
            }
        }
        return title;
    }
    int plays() { return launcher->count_output("[DEBUG] Playing: "); }
    // Every line the game printed before, and every event posted before, has been handled once
    // the launcher has answered this one.
    void sync() {
        const auto answers = [&] {
            int count = 0;
            for (const std::string& line : folder.received()) count += line.starts_with("echo is_ra3 = ") ? 1 : 0;
            return count;
        };
        const int before = answers();
        folder.control("print ]\\\\showvars");
        ASSERT_TRUE(test::wait_until([&] { return answers() > before; }));
    }

    // What dbus-monitor saw of the player's signals, from the moment it was started.
    void watch_signals() {
        const command_result started =
            run("DBUS_SESSION_BUS_ADDRESS=" + quoted(bus->address()) + " dbus-monitor --session" +
                " \"type='signal',interface='org.freedesktop.DBus.Properties',member='"
                "PropertiesChanged'\"" +
                " \"type='signal',interface='org.mpris.MediaPlayer2.Player',member='Seeked'\" >" +
                quoted((folder.dir() / "monitor.txt").string()) + " 2>&1 & echo $!");
        ASSERT_TRUE(started.ok);
        monitor = static_cast<pid_t>(std::stol(started.output));
        // Once dbus-monitor has become a monitor (and so lost its own name), its rules apply.
        ASSERT_TRUE(signal_seen("member=NameLost"));
    }
    std::string signals() const { return test::read_file(folder.dir() / "monitor.txt"); }
    bool signal_seen(const std::string& text) const {
        return test::wait_until([&] { return signals().find(text) != std::string::npos; });
    }
    // A number playerctl prints, once it is as `expected` says.
    bool player_number(const std::string& args, const std::function<bool(double)>& expected) const {
        return test::wait_until([&] {
            const command_result shown = playerctl(args);
            try {
                return shown.ok && expected(std::stod(shown.output));
            } catch (const std::exception&) {
                return false;
            }
        });
    }

    game_folder folder;
    std::unique_ptr<private_bus> bus;
    std::unique_ptr<launcher_session> launcher;
    pid_t monitor = -1;

    ~MediaKeys() override {
        if (monitor > 0) ::kill(monitor, SIGTERM);
    }
};

TEST_F(MediaKeys, PlayerctlSeesTheAnnouncedTitleAndItsKeysActAsTheGameKeys) {
    folder.control("ui");
    start();
    ASSERT_TRUE(launcher->wait_for_output("[DEBUG] Playing: "));
    ASSERT_TRUE(test::wait_until([&] { return announced().has_value(); }));
    const std::string first = *announced();
    EXPECT_TRUE(player_shows("metadata title", first)) << playerctl("metadata title").output;
    EXPECT_TRUE(player_shows("status", "Playing"));

    // Next: as the "]" key, the next track of the list, and its title with the volume question.
    int before = plays();
    ASSERT_TRUE(playerctl("next").ok);
    ASSERT_TRUE(test::wait_until([&] { return plays() == before + 1; }));
    ASSERT_TRUE(test::wait_until([&] { return announced() != first; }));
    EXPECT_TRUE(folder.has_received("s_musicvolume;echo;echo;echo;echo \"Playing: " + *announced() + "\""));
    EXPECT_TRUE(player_shows("metadata title", *announced()));

    // Play-pause: as the "'" key, paused and resumed.
    ASSERT_TRUE(playerctl("play-pause").ok);
    EXPECT_TRUE(player_shows("status", "Paused"));
    ASSERT_TRUE(playerctl("play-pause").ok);
    EXPECT_TRUE(player_shows("status", "Playing"));

    // A map that is no arena: the music stops, and a next is refused and changes nothing.
    folder.control("map q3dm17 Arena Number 1");
    ASSERT_TRUE(launcher->wait_for_output("[DEBUG] Unknown map: q3dm17. Stopping playback."));
    EXPECT_TRUE(player_shows("status", "Stopped"));
    before = plays();
    playerctl("next");  // playerctl holds it back itself, as CanGoNext is false
    // A desktop's media key calls Next all the same: the game shows the refusal.
    ASSERT_TRUE(run("DBUS_SESSION_BUS_ADDRESS=" + quoted(bus->address()) +
                    " dbus-send --session --type=method_call --dest=org.mpris.MediaPlayer2.q3a_launcher"
                    " /org/mpris/MediaPlayer2 org.mpris.MediaPlayer2.Player.Next")
                    .ok);
    EXPECT_TRUE(folder.wait_for_received("echo Music controls only available for RA3 maps."));
    sync();
    EXPECT_EQ(plays(), before);
    EXPECT_EQ(playerctl("status").output, "Stopped");
}

// The desktop shows what the file says of itself: a tagged OGG its title, artist and album, an
// untagged WAV its name's stem. The game is told the stem of either, and both show their length.
TEST_F(MediaKeys, PlayerctlShowsTheFilesTagsAndTheStemWhereThereAreNone) {
    test::write_ogg(folder.dir() / "arena/music/tagged_song.ogg",
                    {.seconds = 30.0,
                     .comments = {"ARTIST=Test Artist", "ALBUM=Test Album", "TITLE=Song Title"}});
    test::write_wav_tone(folder.dir() / "arena/music/plain.wav", 30.0);
    folder.dir().write("arena/music/playlist.txt", "tagged_song.ogg\nplain.wav\n");
    folder.control("ui");
    start();
    const std::map<std::string, std::string> shown = {
        {"tagged_song", "Song Title|Test Artist|Test Album|30000000"},
        {"plain", "plain|||30000000"},
    };
    std::optional<std::string> before;
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(test::wait_until([&] { return plays() == round + 1 && announced() != before; }))
            << round;
        const std::string stem = *announced();
        before = stem;
        ASSERT_TRUE(shown.contains(stem)) << stem;
        EXPECT_TRUE(player_shows(
            "metadata --format '{{title}}|{{artist}}|{{album}}|{{mpris:length}}'", shown.at(stem)))
            << playerctl("metadata").output;
        if (round == 0) ASSERT_TRUE(playerctl("next").ok);
    }
}

TEST_F(MediaKeys, PlayerctlReadsThePositionAndSetsLoopShuffleAndTheGamesVolume) {
    folder.control("ui");
    start();
    ASSERT_TRUE(launcher->wait_for_output("[DEBUG] Playing: "));
    watch_signals();

    // The position comes from the decoder, and moves on.
    double first = 0;
    EXPECT_TRUE(player_number("position", [&](double seconds) { return (first = seconds) > 0; }));
    EXPECT_TRUE(player_number("position", [&](double seconds) { return seconds > first; }));

    // Every mode goes round the list: shuffle is "Playlist" with shuffle on, loop is "Track".
    EXPECT_TRUE(player_shows("loop", "Playlist"));
    EXPECT_TRUE(player_shows("shuffle", "On"));
    ASSERT_TRUE(playerctl("loop Track").ok);
    EXPECT_TRUE(folder.wait_for_received("echo _musicmode loop"));
    EXPECT_TRUE(player_shows("loop", "Track"));
    EXPECT_TRUE(player_shows("shuffle", "Off"));
    ASSERT_TRUE(playerctl("loop Playlist").ok);
    EXPECT_TRUE(folder.wait_for_received("echo _musicmode sequential"));
    EXPECT_TRUE(player_shows("loop", "Playlist"));
    EXPECT_TRUE(player_shows("shuffle", "Off"));
    ASSERT_TRUE(playerctl("shuffle On").ok);
    EXPECT_TRUE(player_shows("shuffle", "On"));
    EXPECT_TRUE(player_shows("loop", "Playlist"));
    EXPECT_TRUE(signal_seen("\"LoopStatus\""));
    EXPECT_TRUE(signal_seen("\"Shuffle\""));

    // The volume is the game's: typed into it, and the music follows the game's answer.
    ASSERT_TRUE(playerctl("volume 0.3").ok);
    EXPECT_TRUE(folder.wait_for_command("s_musicvolume 0.3"));
    EXPECT_TRUE(
        player_number("volume", [](double volume) { return volume > 0.29 && volume < 0.31; }));
    EXPECT_TRUE(signal_seen("\"Volume\""));
    sync();
    EXPECT_TRUE(
        run("DBUS_SESSION_BUS_ADDRESS=" + quoted(bus->address()) +
            " dbus-send --session --print-reply --dest=org.mpris.MediaPlayer2.q3a_launcher"
            " /org/mpris/MediaPlayer2 org.freedesktop.DBus.Properties.Get"
            " string:org.mpris.MediaPlayer2.Player string:CanControl | grep -q 'boolean true'")
            .ok);

    // A new start, the same file again in loop mode too, is a seek to its beginning.
    ASSERT_TRUE(playerctl("loop Track").ok);
    EXPECT_TRUE(player_shows("loop", "Track"));
    const int before = plays();
    ASSERT_TRUE(playerctl("next").ok);
    ASSERT_TRUE(test::wait_until([&] { return plays() == before + 1; }));
    EXPECT_TRUE(signal_seen("member=Seeked"));
    EXPECT_TRUE(signal_seen("\"Metadata\""));
}

// A volume slider dragged on the desktop: 200 sets in about a second, at a game
// that reads a byte a frame at 125 frames a second. Each set not typed yet gives way to the next,
// so the game is typed a few lines and ends at the last value; a line the player types meanwhile
// goes ahead of them, and no failure is said of a game that reads.
TEST_F(MediaKeys, AVolumeFloodTypesAFewLinesTheLastValueWinsAndThePlayerIsHeard) {
    folder.control("pace 8\nui");
    start();
    ASSERT_TRUE(launcher->wait_for_output("[DEBUG] Playing: ", 30.0));
    // Each set waits for its answer, as a desktop's does (without, a set whose sender has gone by
    // the time it is read is dropped); sixteen at a time, so that the 199 come within about a
    // second, and then the last one.
    const std::string set = "DBUS_SESSION_BUS_ADDRESS=" + quoted(bus->address()) +
                            " dbus-send --session --print-reply"
                            " --dest=org.mpris.MediaPlayer2.q3a_launcher /org/mpris/MediaPlayer2"
                            " org.freedesktop.DBus.Properties.Set"
                            " string:org.mpris.MediaPlayer2.Player string:Volume variant:double:";
    const std::string done = (folder.dir() / "flood-done").string();
    const auto flood_start = std::chrono::steady_clock::now();
    ASSERT_TRUE(run("(seq 301 499 | xargs -P 16 -I{} sh -c " + quoted(set + "0.{} >/dev/null") +
                    "; " + set + "0.5 >/dev/null; touch " + quoted(done) + ") >" +
                    quoted((folder.dir() / "flood.txt").string()) + " 2>&1 &")
                    .ok);
    const auto settings = [&] {
        std::vector<std::string> typed;
        for (const std::string& line : folder.received()) {
            if (line.starts_with("s_musicvolume 0.")) typed.push_back(line);
        }
        return typed;
    };
    ASSERT_TRUE(test::wait_until([&] { return !settings().empty(); }))
        << test::read_file(folder.dir() / "flood.txt");
    launcher->type("\\echo typed in the flood\n");
    EXPECT_TRUE(folder.wait_for_received("\\echo typed in the flood", 3.0));
    ASSERT_TRUE(test::wait_until([&] { return std::filesystem::exists(done); }, 30.0));
    const double flood_seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - flood_start).count();
    sync();
    const std::vector<std::string> typed = settings();
    // One line at a time at most, each at least its bytes' frames long, and the last set after the
    // flood: a machine under load only stretches the flood. Each set typed would be 200 lines.
    const double line_seconds = 0.008 * std::string("s_musicvolume 0.345;s_musicVolume\n").size();
    EXPECT_LE(typed.size(), flood_seconds / line_seconds + 2) << flood_seconds << " s";
    EXPECT_EQ(typed.back(), "s_musicvolume 0.5;s_musicVolume");
    EXPECT_EQ(launcher->count_output("Failed to send command"), 0) << launcher->output();
}

TEST_F(MediaKeys, ASecondLauncherOnTheSameBusTakesAnInstanceName) {
    folder.control("ui");
    start();
    ASSERT_TRUE(player_shows("status", "Playing"));

    // Another user's launcher: another game folder and another temporary folder, the same bus.
    game_folder other;
    for (const char* name : {"a", "b"}) {
        test::write_wav_tone(other.dir() / "arena/music" / (std::string(name) + ".wav"), 60.0);
    }
    other.dir().write("arena/music/playlist.txt", "a.wav\nb.wav\n");
    other.control("ui");
    launcher_session::options options;
    options.env["DBUS_SESSION_BUS_ADDRESS"] = bus->address();
    launcher_session second(other, {"--debug", "+set", "fs_game", "arena"}, options);
    ASSERT_TRUE(second.wait_for_output("[DEBUG] Playing: "));
    const std::string instance = "q3a_launcher.instance" + std::to_string(second.pid());
    EXPECT_TRUE(test::wait_until([&] {
        return run("DBUS_SESSION_BUS_ADDRESS=" + quoted(bus->address()) +
                   " playerctl -l 2>/dev/null | grep -qx " + quoted(instance))
            .ok;
    })) << second.output();
    EXPECT_EQ(second.count_output("No media keys"), 0);
    other.control("exit 0");
    EXPECT_EQ(second.wait_exit(), 0);
}

// A session bus whose daemon stops answering while the game runs (it still takes what is sent,
// and answers nothing): the game and its music go on, and the end does not wait on the bus.
TEST_F(MediaKeys, ABusThatStopsAnsweringHoldsUpNeitherTheGameNorTheEnd) {
    folder.control("ui");
    start();
    ASSERT_TRUE(player_shows("status", "Playing"));
    bus->stop();
    const int before = plays();
    folder.control("print ]\\\\nexttrack");
    EXPECT_TRUE(test::wait_until([&] { return plays() == before + 1; }));
    sync();
    launcher->interrupt();
    // sd-bus alone would wait for the daemon far longer than this.
    EXPECT_EQ(launcher->wait_exit(5.0), 0);
    launcher.reset();
}

}  // namespace
}  // namespace q3al
