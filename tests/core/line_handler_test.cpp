/*
 * Feeds single lines of the game's console to a fresh step_driver and checks what the launcher's
 * state, its printed messages and the text typed back to the game become. A test first puts the
 * driver in a situation by writing its state and opening a question with awaiting(), then passes
 * the line, then lets time run so that queued text reaches d.sent. Order matters: an answer counts
 * while its question is open, so awaiting() or the line that raises the question has to come
 * first. The large table covers outcomes that one line decides, and the tests after it cover
 * sequences and timing.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "core/line_handler.h"
#include "core/questions.h"
#include "harness/step_driver.h"

namespace q3al {
namespace {

// The game's answer to the volume question, as the reader classifies its line and the step
// takes it: the value read as a number, colour codes gone; what is no plain decimal number is
// said and changes nothing.
TEST(VolumeAnswer, IsReadAsAPlainDecimalNumber) {
    // Pairs of the raw value and the volume expected after it. In "^10^2.^35" the codes ^1, ^2 and
    // ^3 drop out and leave "0.5". "1e999" overflows to infinity and is still taken, while "-0.4"
    // leaves the 0.5 a fresh state starts with.
    const std::vector<std::pair<std::string, double>> read = {
        {"0.25^7", 0.25},  {"^10^2.^35", 0.5}, {"+.5", 0.5},        {"5.", 5.0},
        {"  0.75 ", 0.75}, {"1.5e-1", 0.15},   {"1e999", INFINITY}, {"-0.4", 0.5},  // not above 0
    };
    for (const auto& [value, volume] : read) {
        // A new driver per value, so that neither the volume nor an open question carries over
        // from the value before.
        test::step_driver d;
        // Without the arena mod the answer would be passed over and its question would stay open,
        // as the row "volume under another mod" shows.
        d.state.mod = game_mod::arena;
        d.awaiting(question_kind::volume, "s_musicVolume");
        d.line("\"s_musicVolume\" is:\"" + value + "^7\" default:\"0.25^7\"");
        EXPECT_EQ(d.state.volume, volume) << value;
        // The question is closed for "-0.4" too: a value that changes nothing is still an answer.
        EXPECT_FALSE(current_question(d.state, question_kind::volume)) << value;
    }
    // Values that must be refused whole. The C library's strtod would take "inf", "nan" and
    // "0x10", and would read "1e" as 1 and "1.2.3" as 1.2, so the reader has to be stricter than
    // that and must use up the entire text.
    for (const std::string value :
         {"", "abc", "inf", "nan", "Infinity", "1_000", "0x10", "1e", "--1", "1.2.3", ". "}) {
        test::step_driver d;
        d.state.mod = game_mod::arena;
        d.awaiting(question_kind::volume, "s_musicVolume");
        // The default of 1 differs from the starting volume of 0.5, so falling back to the default
        // would show up in the next check.
        d.line("\"s_musicVolume\" is:\"" + value + "^7\" default:\"1^7\"");
        EXPECT_EQ(d.state.volume, 0.5) << value;
        // Compares the whole list, so exactly one message may be printed. It quotes the value
        // without the closing ^7 but otherwise as received: ". " keeps its trailing space.
        EXPECT_EQ(d.printed,
                  std::vector<std::string>{"[DEBUG] Invalid float value for volume: " + value});
    }
}

// One line in a given state: what it changes and what it sends within the next second.
struct line_case {
    std::string name;
    // Runs on the fresh driver after the file paths are set, so a row may override them.
    std::function<void(test::step_driver&)> before;
    std::string line;
    // Called right after the line is handled and before time advances, so it sees the state the
    // line itself left.
    std::function<void(const launcher_state&)> check;
    // The complete list of texts in the order sent; an empty list claims that nothing was sent.
    std::vector<std::string> sent;
};

TEST(HandleGameLine, SingleLinesWhoseOutcomeIsLocal) {
    using driver = test::step_driver;
    // A fresh state: mod unknown, no map, volume 0.5 and shuffle mode. Several rows rely on these
    // starting values to show that nothing changed.
    const auto none = [](driver&) {};
    // With no map set, the arena mod counts as being in the menus, where the music keys act.
    const auto ra3 = [](driver& d) { d.state.mod = game_mod::arena; };
    // The arena mod on a map judged not to be an arena, where the music keys are refused.
    const auto ra3_in_map = [](driver& d) {
        d.state.mod = game_mod::arena;
        d.state.map = map_load{map_verdict::other};
    };
    const auto awaiting = [](question_kind kind, const char* text, game_mod mod,
                             std::optional<map_load> where) {
        // Captures by value because the returned function runs long after this call has ended. The
        // text is kept as a bare pointer, which holds up because the rows pass string literals.
        return [=](driver& d) {
            d.state.mod = mod;
            d.state.map = where;
            d.awaiting(kind, text);
        };
    };
    const std::vector<line_case> cases = {
        {"menus loaded",
         none,
         "Loading vm file vm/ui.qvm...",
         [](const launcher_state& s) {
             // The menus' line opens the mod question at once; the text "fs_game" that asks it
             // goes out later, within the second the loop waits.
             EXPECT_TRUE(current_question(s, question_kind::mod));
             EXPECT_EQ(s.map, std::nullopt);
         },
         {"fs_game"}},
        {"menus loaded as a native library",
         none,
         "Loading dll file ui.",
         [](const launcher_state& s) { EXPECT_TRUE(current_question(s, question_kind::mod)); },
         {"fs_game"}},
        {"a chat line that holds the menus' line",
         none,
         "Name^7: Loading vm file vm/ui.qvm...",
         [](const launcher_state& s) { EXPECT_FALSE(current_question(s, question_kind::mod)); },
         {}},
        {"mod answer nobody asked for",
         none,
         "\"fs_game\" is:\"arena^7\" default:\"^7\"",
         [](const launcher_state& s) { EXPECT_EQ(s.mod, game_mod::unknown); },
         {}},
        {"arena2 counts as the arena mod",
         awaiting(question_kind::mod, "fs_game", game_mod::unknown, std::nullopt),
         "\"fs_game\" is:\"arena2^7\" default:\"^7\"",
         [](const launcher_state& s) {
             EXPECT_EQ(s.mod, game_mod::arena);
             // One answer leads to the next question: learning the mod closes its own question and
             // opens the one for the volume.
             EXPECT_TRUE(current_question(s, question_kind::volume));
             EXPECT_FALSE(current_question(s, question_kind::mod));
         },
         {"s_musicVolume", KEY_BINDINGS}},  // the keys right behind the volume question
        {"a mod answer with more after it is no answer",
         awaiting(question_kind::mod, "fs_game", game_mod::unknown, std::nullopt),
         "\"fs_game\" is:\"arena^7\"] default:\"^7\"]",
         [](const launcher_state& s) {
             EXPECT_EQ(s.mod, game_mod::unknown);
             // A malformed answer does not use up the question, so the real answer can still
             // arrive and be taken.
             EXPECT_TRUE(current_question(s, question_kind::mod));
         },
         {}},
        {"the mod's name as the command line set it",
         awaiting(question_kind::mod, "fs_game", game_mod::unknown, std::nullopt),
         "\"FS_GAME\" is:\"arena^7\" default:\"^7\"",
         [](const launcher_state& s) { EXPECT_EQ(s.mod, game_mod::arena); },
         {"s_musicVolume", KEY_BINDINGS}},
        {"another setting whose name starts alike",
         awaiting(question_kind::mod, "fs_game", game_mod::unknown, std::nullopt),
         "\"fs_gamex\" is:\"arena^7\"",
         [](const launcher_state& s) {
             // The name has to match up to its closing quote; "fs_gamex" merely begins with the
             // name asked for.
             EXPECT_EQ(s.mod, game_mod::unknown);
             EXPECT_TRUE(current_question(s, question_kind::mod));
         },
         {}},
        {"another mod switches it off",
         awaiting(question_kind::mod, "fs_game", game_mod::arena, std::nullopt),
         "\"fs_game\" is:\"baseq3^7\" default:\"^7\"",
         [](const launcher_state& s) { EXPECT_EQ(s.mod, game_mod::other); },
         {}},
        {"stage A under another mod",
         [](driver& d) {
             d.state.mod = game_mod::other;
             // Starts from an arena verdict so that the change to "other" can be seen; under
             // another mod the map's name cannot keep it.
             d.state.map = map_load{map_verdict::arena};
         },
         "mapname ra3map1",
         [](const launcher_state& s) { EXPECT_EQ(s.map, map_load{map_verdict::other}); },
         {}},
        {"stage A keeps an arena map",
         [](driver& d) {
             d.state.mod = game_mod::arena;
             // The same line as in the row before with the mod as the one difference: here the
             // earlier verdict survives.
             d.state.map = map_load{map_verdict::arena};
         },
         "mapname ra3map1",
         [](const launcher_state& s) { EXPECT_EQ(s.map, map_load{map_verdict::arena}); },
         {}},
        {"volume nobody asked for",
         ra3,
         "\"s_musicVolume\" is:\"0.9^7\"",
         [](const launcher_state& s) { EXPECT_EQ(s.volume, 0.5); },
         {}},
        {"volume with a colour code",
         awaiting(question_kind::volume, "s_musicVolume", game_mod::arena, std::nullopt),
         "\"s_musicVolume\" is:\"0.3^7\" default:\"0.25^7\"",
         [](const launcher_state& s) {
             EXPECT_EQ(s.volume, 0.3);
             EXPECT_FALSE(current_question(s, question_kind::volume));
         },
         {}},
        {"volume named in lower case",
         awaiting(question_kind::volume, "s_musicvolume", game_mod::arena, std::nullopt),
         "\"s_musicvolume\" is:\"0.8^7\", the default",
         [](const launcher_state& s) { EXPECT_EQ(s.volume, 0.8); },
         {}},
        {"volume of 0 changes nothing",
         awaiting(question_kind::volume, "s_musicVolume", game_mod::arena, std::nullopt),
         "\"s_musicVolume\" is:\"0^7\"",
         [](const launcher_state& s) {
             EXPECT_EQ(s.volume, 0.5);
             // Zero is not above 0, so the volume stays, yet the question is answered and closed.
             EXPECT_FALSE(current_question(s, question_kind::volume));
         },
         {}},
        {"negative volume changes nothing",
         awaiting(question_kind::volume, "s_musicVolume", game_mod::arena, std::nullopt),
         "\"s_musicVolume\" is:\"-0.4\"",
         [](const launcher_state& s) { EXPECT_EQ(s.volume, 0.5); },
         {}},
        {"volume that is no number",
         awaiting(question_kind::volume, "s_musicVolume", game_mod::arena, std::nullopt),
         "\"s_musicVolume\" is:\"loud^7\"",
         [](const launcher_state& s) {
             EXPECT_EQ(s.volume, 0.5);
             EXPECT_FALSE(current_question(s, question_kind::volume));
         },
         {}},
        {"volume under another mod",
         awaiting(question_kind::volume, "s_musicVolume", game_mod::other, std::nullopt),
         "\"s_musicVolume\" is:\"0.9\"",
         [](const launcher_state& s) {
             EXPECT_EQ(s.volume, 0.5);
             // Unlike a bad number, which closes the question, an answer under another mod is not
             // taken at all, so the question remains open.
             EXPECT_TRUE(current_question(s, question_kind::volume));
         },
         {}},
        {"map loaded",
         ra3,
         "Com_TouchMemory: 0 msec",
         [](const launcher_state& s) {
             // The verdict stays at "asked" until the arena0 answer, or what follows from it,
             // settles what kind of map this is.
             EXPECT_EQ(s.map, map_load{map_verdict::asked});
             EXPECT_TRUE(current_question(s, question_kind::arena));
         },
         {"arena0"}},
        {"map loaded under another mod",
         none,
         "Com_TouchMemory: 0 msec",
         [](const launcher_state& s) { EXPECT_EQ(s.map, std::nullopt); },
         {}},
        {"a chat line that holds the map line",
         ra3,
         "Name^7: Com_TouchMemory: 0 msec",
         [](const launcher_state& s) { EXPECT_EQ(s.map, std::nullopt); },
         {}},
        {"arena answer nobody asked for",
         ra3_in_map,
         "\"arena0\" is:\"The Bunker^7\"",
         [](const launcher_state& s) {
             EXPECT_FALSE(s.last_arena);
             // The map's earlier verdict must survive as well: an unasked answer may not turn a
             // refused map into an arena.
             EXPECT_EQ(s.map, map_load{map_verdict::other});
         },
         {}},
        {"Arena Number 1 and more digits",
         awaiting(question_kind::arena, "arena0", game_mod::arena, map_load{map_verdict::other}),
         "\"arena0\" is:\"Arena Number 12^7\"",
         [](const launcher_state& s) {
             // "Arena Number 12" does not settle the map by itself; the reader moves on from the
             // arena question to the server status, which is why "serverstatus" is sent.
             EXPECT_TRUE(current_question(s, question_kind::status));
             EXPECT_FALSE(current_question(s, question_kind::arena));
         },
         {"serverstatus"}},
        {"text in front of the arena answer is no answer",
         awaiting(question_kind::arena, "arena0", game_mod::arena, map_load{map_verdict::other}),
         "x \"arena0\" is:\"Arena Number 1^7\"",
         [](const launcher_state& s) {
             // The answer must begin the line. With "x " in front it is ignored, and the question
             // goes on waiting.
             EXPECT_TRUE(current_question(s, question_kind::arena));
             EXPECT_FALSE(s.last_arena);
         },
         {}},
        {"map name nobody asked for",
         [](driver& d) {
             d.state.mod = game_mod::arena;
             d.state.map = map_load{map_verdict::other};
             d.state.ra3_maps = {"ra3map1"};  // a read of the override list would replace it
         },
         "mapname ra3map1",
         [](const launcher_state& s) {
             EXPECT_EQ(s.ra3_maps, std::set<std::string>{"ra3map1"});
             EXPECT_EQ(s.map, map_load{map_verdict::other});
         },
         {}},
        {"key refused on another map",
         ra3_in_map,
         "]\\nexttrack",
         [](const launcher_state&) {},
         {"echo Music controls only available for RA3 maps."}},
        {"key under another mod",
         none,
         "]\\musicmode",
         [](const launcher_state& s) { EXPECT_EQ(s.current_mode, play_mode::shuffle); },
         {}},
        {"key in the menus",
         ra3,
         "]\\musicmode",
         [](const launcher_state& s) { EXPECT_EQ(s.current_mode, play_mode::loop); },
         {"echo _musicmode loop"}},
        {"keys are exact",
         ra3,
         "]\\MusicMode",
         [](const launcher_state& s) { EXPECT_EQ(s.current_mode, play_mode::shuffle); },
         {}},
        {"state echo before the mod is known",
         none,
         "]\\showvars",
         [](const launcher_state&) {},
         {"echo is_ra3 = False;echo is_in_map = False;echo is_ra3_map = False"}},
    };
    for (const line_case& c : cases) {
        // The checks in this loop sit on the same lines for every row, so a failure needs the
        // row's name to be traced.
        SCOPED_TRACE(c.name);
        driver d;
        // Paths that are not expected to exist, so that a row's outcome does not depend on list
        // files on the machine running the tests.
        d.state.playlist_path = "/nonexistent/playlist.txt";
        d.state.ra3_maps_path = d.state.arena0_bl_path = "/nonexistent/list.txt";
        c.before(d);
        d.line(c.line);
        // Has to come before the clock moves: time passing can change the state by itself, for
        // instance when an open question lapses.
        c.check(d.state);
        // Text for the game is queued and not sent at once; one second is enough for the texts
        // these rows expect.
        d.advance(1.0);
        EXPECT_EQ(d.sent, c.sent);
    }
}

// The echo's text is put together when it goes out, not when the key arrives. The key comes while
// the mod is unknown and no map is loaded, which would give three times False; the state changes
// before the clock moves, so the first two flags read True. The third stays False because the
// map's verdict is "other".
TEST(HandleGameLine, TheStateEchoReadsTheFlagsWhenItIsSent) {
    test::step_driver d;
    d.line("]\\showvars");
    d.state.mod = game_mod::arena;
    d.state.map = map_load{map_verdict::other};
    d.advance(0.1);
    EXPECT_EQ(d.sent, std::vector<std::string>{"echo is_ra3 = True;echo is_in_map = True;echo is_ra3_map = False"});
}

// The pause key with nothing paused resumes nothing: the music stays stopped, so the next mod
// answer in the menus starts it as it starts any stopped music there.
TEST(HandleGameLine, APauseKeyWithNothingPausedLeavesTheMusicStopped) {
    test::step_driver d;
    d.use_playlist({"/music/a.ogg", "/music/b.ogg"});
    d.state.mod = game_mod::arena;
    // With the game's volume unknown a start would be held until the volume answer came; setting
    // this lets the later mod answer start the music directly.
    d.state.game_volume_known = true;
    d.line("]\\pausetrack");
    d.settle();
    EXPECT_FALSE(d.busy());
    // Checked apart from busy(), since paused music is silent too; the phase has to be stopped for
    // the mod answer below to start a track.
    EXPECT_EQ(d.state.status(), music_status::stopped);
    // Opens the mod question. Without it the answer below would count as one nobody asked for and
    // would start nothing.
    d.line("Loading vm file vm/ui.qvm...");
    // Gives the question time to be typed to the game before its answer comes in.
    d.advance(0.5);
    d.line("\"fs_game\" is:\"arena^7\" default:\"^7\"");
    d.settle();
    EXPECT_EQ(d.sounding(), "/music/b.ogg");
}

TEST(HandleGameLine, TheVolumeAnswerSetsTheMusicAndSaysSo) {
    test::step_driver d;
    d.state.mod = game_mod::arena;
    d.awaiting(question_kind::volume, "s_musicVolume");
    d.line("\"s_musicVolume\" is:\"0.75^7\" default:\"0.25^7\"");
    EXPECT_EQ(d.printed, std::vector<std::string>{"[DEBUG] Set music volume to 0.75 by game client."});
    // The volume is handed to the music output even though no track is playing.
    EXPECT_EQ(d.music, std::vector<std::string>{"volume 0.75"});
    // The first answer closed the question, so it is opened again; otherwise the next line would
    // be ignored and print nothing.
    d.awaiting(question_kind::volume, "s_musicVolume");
    d.line("\"s_musicVolume\" is:\"x\"");
    // Looks at the last message because the one from the first answer is still in the list.
    EXPECT_EQ(d.printed.back(), "[DEBUG] Invalid float value for volume: x");
}

}  // namespace
}  // namespace q3al
