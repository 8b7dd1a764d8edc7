// The conversation with the game where it goes wrong in real life: a terminal that stops reading
// the launcher's output, a console read a byte a frame, a server without the arena setting, and
// Quake3e's console.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "core/console_commands.h"
#include "harness/launcher_session.h"
#include "harness/tones.h"
#include "harness/wait.h"

namespace q3al {
namespace {

using test::game_folder;
using test::launcher_session;

class Conversation : public testing::Test {
protected:
    Conversation() {
        test::write_wav_tone(folder.dir() / "arena/music/a.wav", 60.0);
        test::write_wav_tone(folder.dir() / "arena/music/b.wav", 60.0);
        folder.dir().write("arena/music/playlist.txt", "a.wav\nb.wav\n");
    }
    void start(const std::string& setup) {
        folder.control(setup);
        launcher = std::make_unique<launcher_session>(folder, std::vector<std::string>{"+set", "fs_game", "arena", "--debug"});
    }
    ~Conversation() override {
        if (!launcher) return;
        launcher->type("\x11");  // XON, should a test have left the terminal stopped
        launcher->interrupt();
        EXPECT_EQ(launcher->wait_exit(), 0);
    }

    game_folder folder;
    std::unique_ptr<launcher_session> launcher;
};

// Ctrl+S at the launcher's terminal: it takes no more output. The launcher's printing waits on
// nothing, so it goes on following the game, and a new map still gets its question.
TEST_F(Conversation, ATerminalThatStopsReadingStallsNothing) {
    start("ui");
    ASSERT_TRUE(launcher->wait_for_output("[DEBUG] Active mod is Rocket Arena 3 - enabling music playback"));
    launcher->type("\x13");  // XOFF
    folder.control("flood 3000");  // far more --debug output than the terminal holds
    folder.control("map ra3map1 Cold War");
    EXPECT_TRUE(folder.wait_for_command("arena0", 5.0));
    launcher->type("\x11");  // XON: what was kept comes out, and one line tells what was not
    EXPECT_TRUE(launcher->wait_for_output("[DEBUG] RA3 map detected. Advancing track."));
}

// A game at 40 frames a second reads one byte a frame: the volume question goes ahead of the
// key bindings, so the first track starts at the game's volume.
TEST_F(Conversation, AConsoleReadAByteAFrameGetsTheFirstTrackAtTheGamesVolume) {
    start("pace 25\nui");
    EXPECT_TRUE(launcher->wait_for_output(" at volume 0.25\r\n", 30.0));  // the first track is the shuffle's
    EXPECT_EQ(launcher->count_output(" at volume 0.5\r\n"), 0);
}

// A server without the arena setting answers `Unknown command "arena0"`: that map alone is taken
// for no arena; the next one is followed as usual.
TEST_F(Conversation, AMapWhoseAnswerIsLostIsSilentAndTheNextIsFollowed) {
    start("ui");
    ASSERT_TRUE(launcher->wait_for_output("[DEBUG] Playing: "));
    folder.control("map-no-arena q3dm17");
    EXPECT_TRUE(launcher->wait_for_output("[DEBUG] The game does not know \"arena0\" - taking this map for one that "
                                          "is not an arena."));
    folder.control("map ra3map1 Cold War");
    EXPECT_TRUE(launcher->wait_for_output("[DEBUG] RA3 map detected. Advancing track."));
}

// Ctrl+C while the first track waits for the game's volume: the launcher says "Exiting..." and
// nothing after it; the track held back never starts.
TEST_F(Conversation, AnInterruptDropsTheTrackHeldForTheVolume) {
    start("ui\nawait fs_game\ndeaf");  // the game stops reading after the mod question
    ASSERT_TRUE(launcher->wait_for_output("[DEBUG] Active mod is Rocket Arena 3 - enabling music playback"));
    launcher->interrupt();
    EXPECT_EQ(launcher->wait_exit(), 0);
    const std::string output = launcher->output();
    const std::size_t exiting = output.find("Exiting...");
    ASSERT_NE(exiting, std::string::npos);
    EXPECT_EQ(output.find("[DEBUG]", exiting), std::string::npos) << output.substr(exiting);
    launcher.reset();
}

// At 20 frames a second the four key bindings, one console line, take five seconds to type. The
// question of a map that loads meanwhile goes right behind them, and its time to be answered starts
// only when the game has read it.
TEST_F(Conversation, AMapLoadedWhileTheKeysAreTypedIsClassified) {
    start("pace 50\nui");
    ASSERT_TRUE(folder.wait_for_received("s_musicVolume", 30.0));  // the bindings come right behind it
    folder.control("map ra3map1 Cold War");
    EXPECT_TRUE(launcher->wait_for_output("[DEBUG] RA3 map detected. Advancing track.", 30.0));
    EXPECT_EQ(launcher->count_output("No answer to"), 0) << launcher->output();
}

// A file's name is outside input that the game's console must read as it is written: the ioquake3
// console (as the simulator's) flushes its input at any byte over 0x7F and keeps 255 characters a
// line. Whatever the name holds, its title reaches the game's screen as one line of printable
// ASCII, nothing in it runs, and Ctrl+C still ends the game through its "quit".
TEST_F(Conversation, EveryTitleReachesTheGamesScreenAsOneLineAndRunsNothing) {
    std::string tokyo_80;  // 80 characters, about 400 in Latin letters
    for (int i = 0; i < 80; ++i) tokyo_80 += "\xe6\x9d\xb1";
    const std::vector<std::pair<std::string, std::string>> titles = {
        {"Caf\xc3\xa9", "Playing: Cafe"},
        {"\xc3\x96lfass", "Playing: Olfass"},
        {"\xe6\x9d\xb1\xe4\xba\xac", "Playing: dong jing"},
        {"\xf0\x9f\x8e\xb5 note", "Playing: ? note"},
        {"say \"hi\"", "Playing: say 'hi'"},
        {"x;echo INJECTED;quit;", "Playing: x;echo INJECTED;quit;"},
        {"AC\\DC\\ live", "Playing: AC\\DC\\ live"},
        {tokyo_80, "Playing: dong dong dong"},  // shortened, with "..."
    };
    std::string playlist;
    for (const auto& [name, shown] : titles) {
        test::write_wav_tone(folder.dir() / "arena/music" / (name + ".wav"), 60.0);
        playlist += name + ".wav\n";
    }
    folder.dir().write("arena/music/playlist.txt", playlist);
    start("mode ioq3\nui");
    const auto shown_titles = [&] {
        std::vector<std::string> shown;
        for (const std::string& line : launcher->output_lines()) {
            if (line.starts_with("[GAME] Playing: ")) shown.push_back(line.substr(7));
        }
        return shown;
    };
    // The shuffled list goes round: as many tracks as titles show each once.
    for (std::size_t i = 0; i < titles.size(); ++i) {
        ASSERT_TRUE(test::wait_until([&] { return shown_titles().size() == i + 1; }, 30.0))
            << launcher->output();
        if (i + 1 < titles.size()) folder.control("print ]\\\\nexttrack");
    }
    const std::vector<std::string> shown = shown_titles();
    for (const auto& entry : titles) {
        const std::string& title = entry.second;  // a lambda takes no structured binding in clang 14
        EXPECT_EQ(std::count_if(shown.begin(), shown.end(),
                                [&](const std::string& line) { return line.starts_with(title); }),
                  1)
            << title;
    }
    for (const std::string& line : shown) {
        EXPECT_LE(line.size(), EDIT_LINE) << line;
        if (line.starts_with("Playing: dong dong")) {
            EXPECT_TRUE(line.ends_with("...")) << line;
        }
    }
    for (const std::string& line : folder.received()) {
        EXPECT_TRUE(line.starts_with("\\")) << "typed into another line: " << line;
        for (const char c : line) EXPECT_TRUE(c >= 0x20 && c <= 0x7E) << line;
    }
    EXPECT_EQ(launcher->count_output("[GAME] INJECTED"), 0);
    // The desktop and the launcher's own output keep the title as the file names it.
    EXPECT_EQ(launcher->count_output("[DEBUG] Playing: Caf\xc3\xa9 at volume"), 1);
    launcher->interrupt();
    EXPECT_EQ(launcher->wait_exit(), 0);
    EXPECT_EQ(test::read_file(folder.dir() / "sim-ended.txt"), "quit\n");
    launcher.reset();
}

// The player may type any character at the launcher's terminal, and the game takes one over 0x7F
// as its console does: it flushes its input and keeps the part of the line before. The launcher's
// next text and the end's "quit" are not appended to that part: they run.
TEST_F(Conversation, AfterThePlayersNonAsciiLineTheLaunchersTextsAndQuitRun) {
    start("mode ioq3\nui");
    ASSERT_TRUE(launcher->wait_for_output("[DEBUG] Playing: "));
    launcher->type("say caf\xc3\xa9 au lait\n");
    ASSERT_TRUE(test::wait_until(
        [&] { return std::filesystem::exists(folder.dir() / "sim-flushed.txt"); }));
    folder.control("print ]\\\\showvars");
    // Typed on a line of its own, not appended to what the player's line left.
    EXPECT_TRUE(test::wait_until([&] {
        const std::vector<std::string> lines = folder.received();
        return std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
            return line.starts_with("\\echo is_ra3 = True");
        });
    }));
    launcher->type("\\echo na\xc3\xafve\n");
    ASSERT_TRUE(test::wait_until([&] {
        return test::read_file(folder.dir() / "sim-flushed.txt").find("na") != std::string::npos;
    }));
    launcher->interrupt();
    EXPECT_EQ(launcher->wait_exit(), 0);
    EXPECT_EQ(test::read_file(folder.dir() / "sim-ended.txt"), "quit\n");
    launcher.reset();
}

// The mod active a second time plans its first track a second later; a blacklisted arena loaded
// at once overtakes that plan, and the music stays off.
TEST_F(Conversation, ASecondActivationFollowedAtOnceByABlacklistedArenaStaysSilent) {
    folder.dir().write("arena/music/arena0_bl.txt", "the bunker\n");
    start("ui");
    ASSERT_TRUE(launcher->wait_for_output("[DEBUG] Playing: "));
    folder.control("set fs_game baseq3\nui");
    ASSERT_TRUE(folder.wait_for_received("fs_game", 10.0));
    ASSERT_TRUE(launcher->wait_for_output("[GAME] \"fs_game\" is:\"baseq3"));
    folder.control("set fs_game arena\nui");
    ASSERT_TRUE(launcher->wait_for_output("[GAME] \"fs_game\" is:\"arena", 10.0));
    // Seen here a little after the launcher saw it, so the plan falls due before this plus 1 s.
    const auto activated = std::chrono::steady_clock::now();
    folder.control("map ra3map2 The Bunker");
    ASSERT_TRUE(launcher->wait_for_output("[DEBUG] RA3 Arena found on blacklist - disabling music."));
    // The planned second is the stimulus: past it, with half a second to spare, and then a line
    // through the launcher, which has stepped the plan's timer by the time it shows the line.
    const auto plan_due = activated + std::chrono::milliseconds(1500);
    ASSERT_TRUE(test::wait_until([&] { return std::chrono::steady_clock::now() >= plan_due; }));
    folder.control("print second activation settled");
    ASSERT_TRUE(launcher->wait_for_output("[GAME] second activation settled"));
    const std::string output = launcher->output();
    const std::size_t second = output.rfind("[DEBUG] Active mod is Rocket Arena 3");
    ASSERT_NE(second, std::string::npos);
    EXPECT_EQ(output.find("[DEBUG] Playing: ", second), std::string::npos) << output.substr(second);
}

// Quake3e loads its interface and game code as native libraries, draws and erases its prompt
// between the pieces of one line, and echoes what it reads, which every print meanwhile erases: the
// map named in the server status is read whole, and an override map gets its music.
TEST_F(Conversation, Quake3esConsoleIsFollowedAndAnOverrideMapGetsItsMusic) {
    folder.dir().write("arena/music/ra3_maps.txt", "oa_dm1\n");
    start("mode quake3e\npace 10\nui");
    EXPECT_TRUE(launcher->wait_for_output("[DEBUG] Active mod is Rocket Arena 3 - enabling music playback"));
    EXPECT_TRUE(launcher->wait_for_output("[DEBUG] Playing: "));
    folder.control("map oa_dm1 Arena Number 1");
    EXPECT_TRUE(
        launcher->wait_for_output("[DEBUG] Found override for: oa_dm1. Advancing track.", 20.0));
    EXPECT_TRUE(
        test::wait_until([&] { return launcher->count_output("[DEBUG] Playing: ") >= 2; }, 20.0));
    EXPECT_EQ(launcher->count_output("[DEBUG] Unknown map"), 0);
}

// An engine busy for seconds after its interface loads (a slow first map, a mod switch) reads its
// console only then: the question waits unread, and its time to be answered starts only when the
// game has read it, so the answer counts, at start and after a switch to another mod.
TEST_F(Conversation, AGameBusyAfterItsInterfaceLoadsStillHasTheModFollowed) {
    start("ui-busy 6\nui");
    EXPECT_TRUE(launcher->wait_for_output(
        "[DEBUG] Active mod is Rocket Arena 3 - enabling music playback", 20.0));
    EXPECT_TRUE(launcher->wait_for_output(" at volume 0.25\r\n", 20.0));  // the game's own volume
    folder.control("game baseq3");
    ASSERT_TRUE(test::wait_until([&] { return folder.count_received("fs_game") == 2; }, 20.0));
    // The mod's answer comes before this line on the console, so the echo says what it made of it.
    folder.control("print ]\\\\showvars");
    EXPECT_TRUE(folder.wait_for_command("echo is_ra3 = False", 20.0));
    const std::string output = launcher->output();
    EXPECT_EQ(output.find("No answer to"), std::string::npos) << output;
    EXPECT_EQ(output.find("Late answer"), std::string::npos) << output;
}

// The titles the game received, in order.
std::vector<std::string> titles_received(const game_folder& folder) {
    std::vector<std::string> titles;
    for (const std::string& line : folder.received()) {
        for (std::string_view command : split_commands(line)) {
            if (command.starts_with("echo \"Playing: ")) titles.emplace_back(command);
        }
    }
    return titles;
}

// The game stopped from outside while short tracks end one after another: when it runs again it
// is shown one title, the track's that plays then, not every title it missed.
TEST_F(Conversation, AGameStoppedWhileTracksChangeIsShownOnlyTheCurrentTitle) {
    std::string playlist;
    for (const char* name : {"s1", "s2", "s3", "s4"}) {
        test::write_wav_tone(folder.dir() / "arena/music" / (std::string(name) + ".wav"), 0.6);
        playlist += std::string(name) + ".wav\n";
    }
    test::write_wav_tone(folder.dir() / "arena/music/long.wav", 60.0);
    folder.dir().write("arena/music/playlist.txt", playlist + "long.wav\n");
    start("ui");
    // Stopped while a short track plays: the round of the shuffle reaches the long one within
    // four tracks, all of them while the game is stopped. A shuffle that begins with the long one
    // is moved on with the next key.
    ASSERT_TRUE(test::wait_until([&] { return !titles_received(folder).empty(); }, 30.0));
    if (titles_received(folder).back() == "echo \"Playing: long\"") folder.control("key ]");
    ASSERT_TRUE(test::wait_until(
        [&] { return titles_received(folder).back().starts_with("echo \"Playing: s"); }, 30.0));
    const pid_t game = folder.game_pid();
    ::kill(game, SIGSTOP);
    const std::size_t before = titles_received(folder).size();
    // The short tracks end one after another while the game is stopped, until the long one plays.
    const int longs = launcher->count_output("[DEBUG] Playing: long ");
    ASSERT_TRUE(test::wait_until(
        [&] { return launcher->count_output("[DEBUG] Playing: long ") > longs; }, 20.0))
        << launcher->output();
    ::kill(game, SIGCONT);
    ASSERT_TRUE(test::wait_until(
        [&] { return titles_received(folder).back() == "echo \"Playing: long\""; }, 10.0))
        << testing::PrintToString(titles_received(folder));
    const std::vector<std::string> titles = titles_received(folder);
    EXPECT_EQ(std::vector<std::string>(titles.begin() + static_cast<std::ptrdiff_t>(before),
                                       titles.end()),
              std::vector<std::string>{"echo \"Playing: long\""});
}

}  // namespace
}  // namespace q3al
