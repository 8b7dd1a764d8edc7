// The conversation with the game when answers get lost or come late, and when chat holds the
// engine's own lines: the music and the keys after each step of a console transcript.
#include <gtest/gtest.h>

#include <cctype>
#include <iostream>

#include "core/line_handler.h"
#include "harness/console_lines.h"
#include "harness/step_driver.h"

namespace q3al {
namespace {

using namespace test::lines;
// Both MENUS and the +map transcript feed this in one step with the mod's answer, so the start of
// the music has the game's volume at hand.
constexpr const char* VOLUME = "\"s_musicVolume\" is:\"0.25^7\", the default";
// Only the end of the printed message: the test compares with ends_with, so whatever stands in
// front of it may vary.
constexpr const char* LOST_MAP = " - taking this map for one that is not an arena.";

// Held against driver.busy() once the step's wait has passed, so a track that started and stopped
// within the step counts as silent.
enum class music { silent, plays };
enum class keys { work, refused };

// The lines arrive together, then the clock moves by the wait, and only then are music and keys
// checked. An empty list of lines is a pure wait.
struct step {
    std::vector<std::string> lines;
    music after;
    keys then;
    double wait = 1.2;
};

struct transcript {
    std::string name;
    std::vector<step> steps;
    // A negative number skips the check. 0 is a real expectation: the native library transcript
    // loads no map, so no question may go out.
    int arena_questions = -1;  // how many "arena0" went out, where it matters
    int lost_maps = 0;         // how many maps were taken for no arena for want of an answer
};

void PrintTo(const transcript& t, std::ostream* out) { *out << t.name; }

// The left side is taken by value, so MENUS is copied and stays whole for the next transcript.
// Chains run from left to right, which keeps the steps in the order written.
std::vector<step> operator+(std::vector<step> first, const std::vector<step>& more) {
    first.insert(first.end(), more.begin(), more.end());
    return first;
}

// In the menus with the music playing.
const std::vector<step> MENUS = {{{UI}, music::silent, keys::work}, {{MOD, VOLUME}, music::plays, keys::work}};

// An ioquake3 map load while the mod is known, until the arena has been asked. The keys wait for
// the answer.
std::vector<step> map_load(music during) {
    // The wait is half the usual 1.2, so that the next step's line still finds the arena question
    // open.
    return {{{UI, CGAME, LOADED, MOD}, during, keys::refused, 0.6}};
}

// The two numbers closing each entry are the arena questions and the lost maps. In the first
// transcript two loads ask once each, and only the first goes without an arena, which gives 2 and
// 1. The arena answer that never comes has 0.6 + 5.0 = 5.6 to arrive before the map is expected to
// be given up.
std::vector<transcript> transcripts() {
    return {
        {"a server without the arena setting, then an arena",
         MENUS + map_load(music::plays) +
             std::vector<step>{{{"Unknown command arena0"}, music::silent, keys::refused}} +
             map_load(music::silent) + std::vector<step>{{{COLD_WAR}, music::plays, keys::work}},
         2, 1},
        {"the same, as engines print it with quotes",
         MENUS + map_load(music::plays) +
             std::vector<step>{{{"Unknown command \"arena0^7\""}, music::silent, keys::refused}},
         1, 1},
        {"an arena answer that never comes, then a blacklisted arena 3 s later",
         MENUS + map_load(music::plays) + std::vector<step>{{{}, music::silent, keys::refused, 5.0}} +
             map_load(music::silent) + std::vector<step>{{{BUNKER}, music::silent, keys::refused}},
         2, 1},
        {"+map with its first answer lost: the keys are bound all the same",
         std::vector<step>{{{UI, UI, CGAME, LOADED}, music::silent, keys::work, 0.1},
                           {{MOD, VOLUME}, music::silent, keys::refused, 6.0},
                           {{UI}, music::silent, keys::work},
                           {{MOD}, music::plays, keys::work}},
         1, 1},
        {"demo playback: the server status goes unanswered",
         MENUS + map_load(music::plays) +
             std::vector<step>{{{NO_ARENA}, music::plays, keys::refused, 0.15},
                               {{"Not connected to a server."}, music::silent, keys::refused}},
         1, 1},
        {"chat holding the engine's lines on a blacklisted arena",
         MENUS + map_load(music::plays) +
             std::vector<step>{{{BUNKER}, music::silent, keys::refused},
                               {{"Player^7: Loading vm file vm/ui.qvm..."}, music::silent, keys::refused},
                               {{"Player^7: \"fs_game\" is:\"arena^7\""}, music::silent, keys::refused},
                               {{"Player^7: Com_TouchMemory: 0 msec"}, music::silent, keys::refused}},
         1, 0},
        {"an interface loaded as a native library, its answers printed in pieces",
         std::vector<step>{{{"Loading dll file ui.", "VM_LoadDLL 'uix86_64.so' ok",
                             "VM_LoadDll(ui) found **vmMain** at 0x7f3a2c1d4e50", "VM_LoadDll(ui) succeeded!"},
                            music::silent,
                            keys::work},
                           // The prompt the engine draws between the pieces is taken back by the reader.
                           {{"\"fs_game\" is:\"arena^7\" default:\"^7\"", "\"s_musicVolume\" is:\"0.4^7\" default:\"0.25^7\""},
                            music::plays,
                            keys::work}},
         0, 0},
        {"an arena answer after the map was left counts for no map",
         MENUS + map_load(music::plays) +
             std::vector<step>{{{UI, MOD}, music::plays, keys::work, 0.3},
                                   {{BUNKER}, music::plays, keys::work}},
         1, 0},
    };
}

// gtest builds a new fixture for each transcript, so nothing carries over between them, while
// within one transcript every step builds on the state the earlier ones left.
class Conversation : public testing::TestWithParam<transcript> {
protected:
    Conversation() {
        driver.use_playlist({"/music/a.ogg", "/music/b.ogg", "/music/c.ogg"});
        // The refused keys and the silence after BUNKER rest on this entry, which is found through
        // the path set in the state below.
        driver.lists["arena0_bl.txt"] = {"the bunker"};
        driver.state.arena0_bl_path = "arena0_bl.txt";
        driver.state.ra3_maps_path = "ra3_maps.txt";
    }
    test::step_driver driver;
};

TEST_P(Conversation, MusicAndKeysAfterEachStep) {
    const transcript& t = GetParam();
    for (std::size_t i = 0; i < t.steps.size(); ++i) {
        const step& s = t.steps[i];
        SCOPED_TRACE("step " + std::to_string(i + 1) + ": " + (s.lines.empty() ? "(waiting)" : s.lines.front()));
        driver.lines(s.lines);
        // The clock moves after the lines are in, so tasks they scheduled within the wait have run
        // before the checks.
        driver.advance(s.wait);
        EXPECT_EQ(driver.busy(), s.after == music::plays);
        // In the menus the keys work whatever the music does; on a map they need its arena
        // verdict. A map still waiting for its answer is in neither group, so its keys are
        // refused.
        const bool keys_work = !driver.state.is_in_map() || driver.state.is_ra3_map();
        EXPECT_EQ(keys_work, s.then == keys::work);
    }
    if (t.arena_questions >= 0) {
        EXPECT_EQ(driver.count_sent("arena0"), t.arena_questions);
    }
    int lost = 0;
    // Each comparison adds 1 or 0, so a map given up twice would show as 2.
    for (const std::string& line : driver.printed) lost += line.ends_with(LOST_MAP);
    EXPECT_EQ(lost, t.lost_maps);
    // The interface loads again with every map, yet the bindings may go out only once per game,
    // also when the first mod answer is lost.
    EXPECT_EQ(driver.count_sent(KEY_BINDINGS), 1);
    // The EXPECT checks don't end the test, so after a failure the whole run's output is there to
    // print.
    if (HasFailure()) {
        for (const std::string& line : driver.printed) std::cerr << line << '\n';
    }
}

// The names hold spaces, commas and a plus sign, which gtest does not take in a test name; what
// case_name makes of them must also differ between transcripts.
INSTANTIATE_TEST_SUITE_P(LostAndLate, Conversation, testing::ValuesIn(transcripts()),
                         [](const testing::TestParamInfo<transcript>& info) { return test::case_name(info.param.name); });

}  // namespace
}  // namespace q3al
