// A question's time to be answered runs from when the game has read it, and an answer that comes
// after that time is still taken when it can mean only one thing: console transcripts on a clock
// the test moves, with the game's reading held back where a case says so.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "harness/console_lines.h"
#include "harness/step_driver.h"

namespace q3al {
namespace {

using namespace test::lines;
using test::step_driver;
// The ^7 after the number is no part of the value: the cases expect a volume of 0.25 from this
// line.
constexpr const char* VOLUME = "\"s_musicVolume\" is:\"0.25^7\", the default";
constexpr const char* MAP_NAME = "mapname                 oa_dm1";
constexpr const char* NEXT = "]\\nexttrack";
constexpr const char* NO_ARENA_ANSWER =
    "[DEBUG] No answer to \"arena0\" - taking this map for one that is not an arena.";

// One transcript: the script feeds console lines and moves the clock, then the driver's output and
// music are compared with the other fields.
struct timing_case {
    std::string name;
    std::function<void(step_driver&)> script;
    std::vector<std::string> printed;  // lines that must have been printed
    std::vector<std::string> never;    // texts no printed line may hold
    // Compared in both directions, so a case that leaves it out demands silence at the end.
    bool plays = false;                // whether music sounds at the end
};

// GoogleTest finds this by argument-dependent lookup and shows the case's name in its messages
// instead of the bytes of the struct.
void PrintTo(const timing_case& c, std::ostream* out) { *out << c.name; }

// In the menus of the arena mod with the first track playing.
void menus(step_driver& d) {
    d.line(UI);
    d.advance(0.5);
    // Both answers come well within their time, so a script that starts from here has no older
    // question open that could take a later answer.
    d.lines({MOD, VOLUME});
    d.advance(2.0);
}

// A map loaded in the arena mod, its question typed 0.5 s later.
void map_loaded(step_driver& d) {
    d.lines({CGAME, LOADED});
    // Ends 0.1 s after the question was typed, which the times in the cases below build on.
    d.advance(0.6);
}

std::vector<timing_case> cases() {
    return {
        // Read late, read after a while, never read, lost.
        {"the mod question read 30 s late is answered in time",
         [](step_driver& d) {
             // Must be off before time moves on, or the question would be read at once and its
             // time would start.
             d.game_reads = false;
             d.line(UI);
             d.advance(30.0);
             d.read_questions();
             d.advance(0.1);
             d.line(MOD);
         },
         {"[DEBUG] Active mod is Rocket Arena 3 - enabling music playback"},
         {"Late answer", "No answer"}},
        {"the arena question read 10 s late is answered in time",
         [](step_driver& d) {
             // The menus come first, with the game still reading, so that only the arena question
             // is held back.
             menus(d);
             d.game_reads = false;
             map_loaded(d);
             d.advance(10.0);
             d.read_questions();
             d.line(COLD_WAR);
             d.settle();
         },
         {"[DEBUG] RA3 map detected. Advancing track."},
         {"Late answer", "No answer"},
         true},
        {"the first track waits for a volume question the game reads late",
         [](step_driver& d) {
             d.line(UI);
             d.advance(0.5);
             d.line(MOD);
             d.game_reads = false;
             d.advance(10.0);
             // Ten seconds is well past the 3 s after which a question that was read lets the
             // track start at the default volume, so silence here shows that the time has not
             // begun.
             EXPECT_TRUE(d.music.empty()) << testing::PrintToString(d.music);
             d.read_questions();
             d.advance(1.0);
             d.line(VOLUME);
         },
         {"[DEBUG] Set music volume to 0.25 by game client."},
         {"Late answer", "at volume 0.5"},
         true},
        {"a question never read has no deadline",
         [](step_driver& d) {
             menus(d);
             d.game_reads = false;
             map_loaded(d);
             // The track from the menus plays on all the while, as the map has no verdict yet.
             d.advance(60.0);
         },
         {},
         {"No answer"},
         true},
        {"a question whose text is lost unread gives its fallback at once",
         [](step_driver& d) {
             menus(d);
             d.game_reads = false;
             map_loaded(d);
             // The clock does not move after this, so the fallback must come from the loss itself
             // and not from a deadline.
             d.lose_questions();
         },
         {NO_ARENA_ANSWER},
         {}},
        {"a question read but unanswered has its time from the reading",
         [](step_driver& d) {
             menus(d);
             d.game_reads = false;
             map_loaded(d);
             d.advance(5.0);
             d.read_questions();
             d.advance(3.9);
             // The question was typed 9.0 s ago but read only 3.9 s ago. Counted from the typing,
             // its time would have run out during the 5 s before the reading; the next 0.2 s take
             // it to 4.1 s after the reading, where the fallback is due.
             EXPECT_FALSE(d.printed_line(NO_ARENA_ANSWER));
             d.advance(0.2);
         },
         {NO_ARENA_ANSWER},
         {}},
        // Late answers of each kind, with and without a newer question outstanding.
        {"a late mod answer enables the music",
         [](step_driver& d) {
             d.line(UI);
             // The question goes out 0.5 s after the interface loads, so it has waited 4 s when
             // the answer comes and its time is over.
             d.advance(4.5);
             d.lines({MOD, VOLUME});
             d.settle();
         },
         {"[DEBUG] Late answer to fs_game taken.",
          "[DEBUG] Active mod is Rocket Arena 3 - enabling music playback"},
         {},
         true},
        {"a late mod answer disables the music",
         [](step_driver& d) {
             // Starts with music playing, so the silence expected at the end shows that a late
             // answer can turn the music off as well as on.
             menus(d);
             d.line(UI);
             d.advance(4.5);
             d.line(OTHER_MOD);
         },
         {"[DEBUG] Late answer to fs_game taken."},
         {}},
        {"a mod answer with a newer question outstanding is that one's",
         [](step_driver& d) {
             d.line(UI);
             d.advance(4.5);
             // Loading the interface again asks again. The answer then belongs to the newer
             // question, which is still in time, so nothing may be called late.
             d.line(UI);
             d.line(MOD);
         },
         {"[DEBUG] Active mod is Rocket Arena 3 - enabling music playback"},
         {"Late answer"}},
        {"a late volume answer reaches the music that plays",
         [](step_driver& d) {
             d.line(UI);
             d.advance(0.5);
             d.line(MOD);
             d.advance(5.0);  // asked at 0.5 s: the first track started at the default after 3 s
             d.line(VOLUME);
         },
         {"[DEBUG] Late answer to s_musicVolume taken.",
          "[DEBUG] Set music volume to 0.25 by game client."},
         {},
         true},
        {"a volume answer with a newer question outstanding is that one's",
         [](step_driver& d) {
             d.line(UI);
             d.advance(0.5);
             d.line(MOD);
             d.advance(5.0);
             d.line(NEXT);  // asks again
             d.line(VOLUME);
         },
         {"[DEBUG] Set music volume to 0.25 by game client."},
         {"Late answer"},
         true},
        {"a late arena answer gives the map its verdict",
         [](step_driver& d) {
             menus(d);
             map_loaded(d);
             d.advance(4.0);
             // Shows that the map already had its fallback verdict, so the answer below really is
             // late and has to replace that verdict.
             EXPECT_TRUE(d.printed_line(NO_ARENA_ANSWER));
             d.line(COLD_WAR);
             d.settle();
         },
         {"[DEBUG] Late answer to arena0 taken.", "[DEBUG] RA3 map detected. Advancing track."},
         {},
         true},
        {"a late arena answer after the map was left counts for nothing",
         [](step_driver& d) {
             menus(d);
             map_loaded(d);
             d.advance(4.0);
             // The interface loading means that the map was left, so this line has to come before
             // the answer: there is no map for the verdict any more.
             d.line(UI);
             d.line(COLD_WAR);
             d.settle();
         },
         {NO_ARENA_ANSWER},
         {"Late answer", "RA3 map detected"}},
        {"an arena answer with the next map's question outstanding counts for neither",
         [](step_driver& d) {
             menus(d);
             map_loaded(d);
             d.advance(4.0);
             // With a second map loaded, the answer could be about either one, so neither may get
             // an arena's verdict from it.
             d.line(LOADED);
             d.line(COLD_WAR);
         },
         {NO_ARENA_ANSWER},
         {"Late answer", "RA3 map detected"}},
        {"a late server status finds the map's override",
         [](step_driver& d) {
             menus(d);
             map_loaded(d);
             // This answer leads to the second question, serverstatus, which then goes 4.2 s
             // without an answer and gets its own fallback before the map's name arrives.
             d.line(NO_ARENA);
             d.advance(4.2);
             d.line(MAP_NAME);
             d.settle();
         },
         {"[DEBUG] No answer to \"serverstatus\" - taking this map for one that is not an arena.",
          "[DEBUG] Late answer to serverstatus taken.",
          "[DEBUG] Found override for: oa_dm1. Advancing track."},
         {},
         true},
    };
}

class AnswerTime : public testing::TestWithParam<timing_case> {
  protected:
    AnswerTime() {
        driver.use_playlist({"/music/a.ogg", "/music/b.ogg", "/music/c.ogg"});
        // The keys are the same strings as the two paths set below. The override in the last case
        // is found because oa_dm1 is listed here.
        driver.lists["ra3_maps.txt"] = {"oa_dm1"};
        driver.lists["arena0_bl.txt"] = {};
        driver.state.ra3_maps_path = "ra3_maps.txt";
        driver.state.arena0_bl_path = "arena0_bl.txt";
        driver.state.current_mode = play_mode::sequential;
    }
    step_driver driver;
};

// The fixture is built anew for each case, so no clock, question or track carries over from one
// script to the next.
TEST_P(AnswerTime, CountsTheGamesTime) {
    const timing_case& c = GetParam();
    c.script(driver);
    for (const std::string& line : c.printed) EXPECT_TRUE(driver.printed_line(line)) << line;
    for (const std::string& text : c.never) {
        for (const std::string& line : driver.printed)
            EXPECT_EQ(line.find(text), std::string::npos) << line;
    }
    EXPECT_EQ(driver.busy(), c.plays);
    // Prints the whole transcript, but only for a failed case, since the order of the lines
    // usually tells which answer went astray.
    if (HasFailure()) {
        for (const std::string& line : driver.printed) std::cerr << line << '\n';
    }
}

// GoogleTest allows only letters, digits and underscores in these names, so the sentences that
// name the cases go through case_name.
INSTANTIATE_TEST_SUITE_P(Table, AnswerTime, testing::ValuesIn(cases()),
                         [](const auto& info) { return test::case_name(info.param.name); });

}  // namespace
}  // namespace q3al
