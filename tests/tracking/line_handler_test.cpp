/*
 * Checks how a reported music volume is parsed and how single console lines, passed to
 * handle_game_line, change the launcher state and lead to commands for the game. The parser tests
 * work on plain strings. The others set flags in the shared state(), feed in a line, then look at
 * the flags and at what reached the game object. Answers are paired with requests through flags:
 * gametypecheck, volumecheck and arenacheck must be set before the matching answer has an effect.
 * Commands may be sent later by tasks, so a test has to wait before it compares them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "player/music_output.h"
#include "support/test_state.h"
#include "tracking/line_handler.h"

namespace q3al {
namespace {

// The number is what stands between the quotes after "is:", once colour codes are removed:
// "^10^2.^35" loses ^1, ^2 and ^3 and leaves 0.5. A line without that place, or without the
// closing quote, gives 0 and does not throw.
TEST(ParseMusicVolume, ReadsTheQuotedValueAfterIs) {
    const std::vector<std::pair<std::string, double>> cases = {
        {"\"s_musicVolume\" is:\"0.25^7\" default:\"0.25^7\"", 0.25},
        {"\"s_musicvolume\" is:\"0.3^7\", the default", 0.3},
        {"\"s_musicVolume\" IS : \"  -1.5e-1 \"", -0.15},
        {"\"s_musicVolume\" this:\"0.7\"", 0.7},          // "is" may end a longer word
        {"\"s_musicVolume\" is:\"^10^2.^35\"", 0.5},      // colour codes go first
        {"\"s_musicVolume\" is:\"+.5\"", 0.5},
        {"\"s_musicVolume\" is:\"5.\"", 5.0},
        {"\"s_musicVolume\" is:\"1e999\"", INFINITY},
        {"\"s_musicVolume\" is \"0.5\"", 0.0},            // no such place: 0
        {"\"s_musicVolume\" is:\"0.5", 0.0},
        {"nothing here", 0.0},
    };
    // The comparison is exact, which suits values parsed from the same decimal text as the
    // literals; infinity also equals itself.
    for (const auto& [line, volume] : cases) EXPECT_EQ(parse_music_volume(line), volume) << line;
}

// Here the quoted place exists but its content is no plain decimal number, so the parser throws
// instead of returning 0. The valid default:"1" behind it must not be used as a fallback.
TEST(ParseMusicVolume, ValuesThatAreNotPlainNumbersFail) {
    for (const std::string value : {"", "abc", "inf", "nan", "Infinity", "1_000", "0x10", "1e", "--1", "1.2.3", ". "}) {
        // Reaching ADD_FAILURE means nothing was thrown. An exception of another type passes the
        // catch and fails the test as well.
        try {
            parse_music_volume("\"s_musicVolume\" is:\"" + value + "\" default:\"1\"");
            ADD_FAILURE() << "no failure for " << value;
        } catch (const volume_error& e) {
            // The message must carry the value as it was written, including the blank in ". ".
            EXPECT_EQ(std::string(e.what()), "Invalid float value for volume: " + value);
        }
    }
}

// One line in a given state: which flags it changes and which commands follow.
struct line_case {
    std::string name;
    // Runs on a freshly reset state, so it only has to set the flags that differ from the
    // defaults.
    std::function<void(launcher_state&)> before;
    std::string line;
    std::function<void(launcher_state&)> check;
    // The complete list in order of arrival; an empty one demands that nothing is sent.
    std::vector<std::string> commands;
};

class HandleGameLine : public test::fresh_state {
protected:
    // Only std::runtime_error is tolerated here; anything else thrown by open_audio still fails
    // the test.
    HandleGameLine() {
        // The rules here need no sound; a build without an audio library has no output to open.
        try {
            open_audio();
        } catch (const std::runtime_error&) {
        }
    }
    // Runs even when open_audio threw, so close_audio has to cope with there being no output. It
    // also runs before the base fixture is torn down.
    ~HandleGameLine() override { close_audio(); }
};

TEST_F(HandleGameLine, SingleLinesWhoseOutcomeIsLocal) {
    const auto none = [](launcher_state&) {};
    // Leaves is_ra3_map and the request flags unset, so answers arriving in this state were not
    // asked for.
    const auto ra3_in_map = [](launcher_state& s) {
        s.is_ra3 = true;
        s.is_in_map = true;
    };
    // Each row changes as few flags as its rule needs, and many come in pairs that differ in one
    // condition. With volumecheck set, for example, an answer of 0.3 replaces the default 0.5,
    // while 0 leaves 0.5 in place but still uses up the request. Under another mod the same kind
    // of answer leaves volumecheck set, because it is not looked at.
    const std::vector<line_case> cases = {
        {"menus loaded", none, "Loading vm file vm/ui.qvm...",
         [](launcher_state& s) { EXPECT_TRUE(s.gametypecheck); EXPECT_FALSE(s.is_in_map); }, {"fs_game"}},
        {"mod answer nobody asked for", none, "\"fs_game\" is:\"arena^7\" default:\"^7\"",
         [](launcher_state& s) { EXPECT_FALSE(s.is_ra3); }, {}},
        {"arena2 counts as the arena mod", [](launcher_state& s) { s.gametypecheck = true; },
         "\"fs_game\" is:\"arena2^7\" default:\"^7\"",
         [](launcher_state& s) { EXPECT_TRUE(s.is_ra3); EXPECT_TRUE(s.volumecheck); EXPECT_FALSE(s.gametypecheck); },
         {KEY_BINDINGS, "s_musicVolume"}},  // in the order of their delays
        {"another mod switches it off", [](launcher_state& s) { s.gametypecheck = s.is_ra3 = true; },
         "\"fs_game\" is:\"baseq3^7\" default:\"^7\"", [](launcher_state& s) { EXPECT_FALSE(s.is_ra3); }, {}},
        {"stage A outside a map", [](launcher_state& s) { s.is_ra3 = s.is_ra3_map = true; }, "any line",
         [](launcher_state& s) { EXPECT_FALSE(s.is_ra3_map); }, {}},
        {"stage A keeps an arena map", [](launcher_state& s) { s.is_ra3 = s.is_in_map = s.is_ra3_map = true; },
         "any line", [](launcher_state& s) { EXPECT_TRUE(s.is_ra3_map); }, {}},
        {"volume nobody asked for", [](launcher_state& s) { s.is_ra3 = true; },
         "\"s_musicVolume\" is:\"0.9^7\"", [](launcher_state& s) { EXPECT_EQ(s.volume, 0.5); }, {}},
        {"volume with a colour code", [](launcher_state& s) { s.is_ra3 = s.volumecheck = true; },
         "\"s_musicVolume\" is:\"0.3^7\" default:\"0.25^7\"",
         [](launcher_state& s) { EXPECT_EQ(s.volume, 0.3); EXPECT_FALSE(s.volumecheck); }, {}},
        {"volume named in lower case", [](launcher_state& s) { s.is_ra3 = s.volumecheck = true; },
         "\"s_musicvolume\" is:\"0.8^7\", the default", [](launcher_state& s) { EXPECT_EQ(s.volume, 0.8); }, {}},
        {"volume of 0 changes nothing", [](launcher_state& s) { s.is_ra3 = s.volumecheck = true; },
         "\"s_musicVolume\" is:\"0^7\"",
         [](launcher_state& s) { EXPECT_EQ(s.volume, 0.5); EXPECT_FALSE(s.volumecheck); }, {}},
        {"negative volume changes nothing", [](launcher_state& s) { s.is_ra3 = s.volumecheck = true; },
         "\"s_musicVolume\" is:\"-0.4\"", [](launcher_state& s) { EXPECT_EQ(s.volume, 0.5); }, {}},
        {"volume under another mod", [](launcher_state& s) { s.volumecheck = true; }, "\"s_musicVolume\" is:\"0.9\"",
         [](launcher_state& s) { EXPECT_EQ(s.volume, 0.5); EXPECT_TRUE(s.volumecheck); }, {}},
        {"map loaded", [](launcher_state& s) { s.is_ra3 = true; }, "Com_TouchMemory: 0 msec",
         [](launcher_state& s) { EXPECT_TRUE(s.is_in_map); EXPECT_TRUE(s.arenacheck); }, {"arena0"}},
        {"map loaded under another mod", none, "Com_TouchMemory: 0 msec",
         [](launcher_state& s) { EXPECT_FALSE(s.is_in_map); }, {}},
        {"arena answer nobody asked for", ra3_in_map, "\"arena0\" is:\"The Bunker^7\"",
         [](launcher_state& s) { EXPECT_EQ(s.last_arena0, "undefined"); EXPECT_FALSE(s.is_ra3_map); }, {}},
        {"Arena Number 1 and more digits", [](launcher_state& s) { s.is_ra3 = s.is_in_map = s.arenacheck = true; },
         "\"arena0\" is:\"Arena Number 12^7\"",
         [](launcher_state& s) { EXPECT_TRUE(s.serverstatus_sent); EXPECT_FALSE(s.arenacheck); }, {"serverstatus"}},
        {"text in front of the arena answer", [](launcher_state& s) { s.is_ra3 = s.is_in_map = s.arenacheck = true; },
         "x \"arena0\" is:\"Arena Number 1^7\"", [](launcher_state& s) { EXPECT_TRUE(s.is_ra3_map); }, {}},
        {"map name nobody asked for", ra3_in_map, "mapname ra3map1",
         [](launcher_state& s) { EXPECT_EQ(s.current_map, "nomap"); }, {}},
        {"key refused on another map", ra3_in_map, "]\\nexttrack", [](launcher_state&) {},
         {"echo Music controls only available for RA3 maps."}},
        {"key under another mod", none, "]\\musicmode",
         [](launcher_state& s) { EXPECT_EQ(s.current_mode, MODE_SHUFFLE); }, {}},
        {"key in the menus", [](launcher_state& s) { s.is_ra3 = true; }, "]\\musicmode",
         [](launcher_state& s) { EXPECT_EQ(s.current_mode, MODE_LOOP); }, {"echo _musicmode loop"}},
        {"keys are exact", [](launcher_state& s) { s.is_ra3 = true; }, "]\\MusicMode",
         [](launcher_state& s) { EXPECT_EQ(s.current_mode, MODE_SHUFFLE); }, {}},
        {"state echo before the mod is known", none, "]\\showvars", [](launcher_state&) {},
         {"echo is_ra3 = False\r\necho is_in_map = False\r\necho is_ra3_map = False"}},
    };
    for (const line_case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without the reset, flags and volume from the previous row would leak into this one. The
        // game object and the paths are assigned afterwards so that the reset cannot undo them.
        state().reset();
        state().pty_proc = game;
        // None of these files exists, so no playlist or map list on the machine can influence a
        // row.
        state().playlist_path = "/nonexistent/playlist.txt";
        state().ra3_maps_path = state().arena0_bl_path = "/nonexistent/list.txt";
        // Drops the commands of the previous row, since the comparison below covers the whole
        // list.
        game->clear();
        c.before(state());
        handle_game_line(c.line, game);
        // The flags are checked before the wait, so a row must not count on a delayed task to set
        // them.
        c.check(state());
        // Comparing earlier could miss a delayed command, and an expected empty list would prove
        // nothing.
        state().tasks.wait_until_idle();
        EXPECT_EQ(game->commands(), c.commands);
    }
}

// The request counts as answered even though the value is unusable: volumecheck is cleared before
// the exception leaves, and the volume keeps its default of 0.5.
TEST_F(HandleGameLine, AVolumeThatCannotBeReadFailsThatLineOnly) {
    state().is_ra3 = state().volumecheck = true;
    EXPECT_THROW(handle_game_line("\"s_musicVolume\" is:\"loud^7\"", game), volume_error);
    EXPECT_FALSE(state().volumecheck);
    EXPECT_EQ(state().volume, 0.5);
    // The lock was given back: the next line is handled as usual.
    handle_game_line("Com_TouchMemory: 1 msec", game);
    // The map line takes effect because is_ra3, set at the start of this test, survives the
    // failure.
    EXPECT_TRUE(state().is_in_map);
}

// The flags change after handle_game_line has returned, yet the echo must show the new values.
// This counts on the echo being delayed; text built while the line was handled would say False
// three times.
TEST_F(HandleGameLine, TheStateEchoReadsTheFlagsWhenItIsSent) {
    handle_game_line("]\\showvars", game);
    {
        // A task is already pending here, so the flags are changed under the mutex. The inner
        // block gives the lock back before the wait begins.
        state_lock hold(state().mutex);
        state().is_ra3 = state().is_in_map = true;
    }
    ASSERT_TRUE(game->wait_for("echo is_ra3 = True\r\necho is_in_map = True\r\necho is_ra3_map = False"));
}

// The value has to come from "is:", 0.75, and not from the default of 0.25. The output must
// consist of exactly this one message, whether or not the fixture could open an audio output.
TEST_F(HandleGameLine, TheVolumeAnswerSetsTheMusicAndSaysSo) {
    state().is_ra3 = state().volumecheck = true;
    handle_game_line("\"s_musicVolume\" is:\"0.75^7\" default:\"0.25^7\"", game);
    EXPECT_EQ(output(), "[DEBUG] Set music volume to 0.75 by game client.\n");
}

}  // namespace
}  // namespace q3al
