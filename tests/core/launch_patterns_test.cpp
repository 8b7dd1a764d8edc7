// The music after each console line, in the line orders of the ways players start and play with
// an ioquake3-based client, on a clock the test moves.
#include <gtest/gtest.h>

#include <cctype>
#include <iostream>
#include <string>
#include <vector>

#include "core/line_handler.h"
#include "harness/console_lines.h"
#include "harness/step_driver.h"

namespace q3al {
namespace {

// What the music does after some lines and the tasks they scheduled: silent, a new track
// started, or the track that was playing plays on.
enum class music { silent, new_track, plays_on };

// Lines that follow each other closely (a start held for the game's volume begins with its
// answer, the next line), and the music after them.
struct step {
    std::vector<std::string> lines;
    music after;
    double wait = 1.2;  // what the engine leaves between this and the next line
};

struct launch_pattern {
    std::string name;
    std::vector<step> steps;
    const char* first_volume = " at volume 0.25\n";  // what the first track starts at
};

void PrintTo(const launch_pattern& pattern, std::ostream* out) { *out << pattern.name; }
using namespace test::lines;
constexpr const char* VOLUME = "\"s_musicvolume\" is:\"0.25^7\", the default";

// The line orders of the ways players start and play, as an ioquake3-based client prints them
// (it loads its interface again on every map load and disconnect), with the answers where they
// arrive when the engine reads its console only between frames.
class LaunchPatterns : public testing::TestWithParam<launch_pattern> {
protected:
    LaunchPatterns() {
        driver.use_playlist({"/music/a.wav", "/music/b.wav", "/music/c.wav"});
        driver.lists["ra3_maps.txt"] = {"ra3map_override"};
        driver.lists["arena0_bl.txt"] = {"the bunker"};
        driver.state.ra3_maps_path = "ra3_maps.txt";
        driver.state.arena0_bl_path = "arena0_bl.txt";
        driver.state.current_mode = play_mode::sequential;
    }
    int starts() const {
        int count = 0;
        for (const std::string& line : driver.printed) count += line.starts_with("[DEBUG] Playing: ");
        return count;
    }
    std::string output() const {
        std::string text;
        for (const std::string& line : driver.printed) text += line + "\n";
        return text;
    }

    test::step_driver driver;
};

std::vector<launch_pattern> launch_patterns() {
    const std::vector<step> menus = {{{UI}, music::silent}, {{MOD, VOLUME}, music::new_track}};
    const auto then = [](std::vector<step> first, const std::vector<step>& more) {
        first.insert(first.end(), more.begin(), more.end());
        return first;
    };
    // A map load while the mod is known: the interface reloads, the game code loads, the map is
    // ready, and the mod answer comes only then.
    const auto map_load = [](const char* arena, music at_answer) {
        return std::vector<step>{{{UI}, music::plays_on}, {{CGAME}, music::plays_on}, {{LOADED}, music::plays_on},
                                 {{MOD}, music::plays_on}, {{arena}, at_answer}};
    };
    const auto silent_load = [](const char* arena) {
        return std::vector<step>{{{UI}, music::silent}, {{CGAME}, music::silent}, {{LOADED}, music::silent},
                                 {{MOD}, music::silent}, {{arena}, music::silent}};
    };
    // "+map NAME" on the command line: the menus load, then the map, before the mod is answered.
    const std::vector<step> command_line_map = {{{UI}, music::silent}, {{UI}, music::silent}, {{CGAME}, music::silent},
                                                {{LOADED}, music::silent}, {{MOD}, music::silent}};
    return {
        {"start in the menus", menus},
        {"start in the menus, the game never tells its volume",
         {{{UI}, music::silent}, {{MOD}, music::silent}, {{}, music::new_track, 3.0}}, " at volume 0.5\n"},
        {"+map of an arena", then(command_line_map, {{{VOLUME}, music::silent}, {{COLD_WAR}, music::new_track}})},
        {"+map of an arena, the volume answered last", then(command_line_map, {{{COLD_WAR, VOLUME}, music::new_track}})},
        {"+map of a blacklisted arena", then(command_line_map, {{{VOLUME}, music::silent}, {{BUNKER}, music::silent}})},
        {"+map of a map that is no arena",
         then(command_line_map,
              {{{VOLUME}, music::silent}, {{NO_ARENA}, music::silent}, {{"mapname q3dm17"}, music::silent}})},
        {"+map of a map the override list names",
         then(command_line_map, {{{VOLUME}, music::silent},
                                 {{NO_ARENA}, music::silent},
                                 {{"mapname RA3MAP_OVERRIDE"}, music::new_track}})},
        {"an arena, then the same arena reloaded",
         then(then(menus, map_load(COLD_WAR, music::new_track)), map_load(COLD_WAR, music::plays_on))},
        {"a blacklisted arena reloaded", then(then(menus, map_load(BUNKER, music::silent)), silent_load(BUNKER))},
        {"a map that is no arena after a blacklisted arena",
         then(then(then(menus, map_load(BUNKER, music::silent)), silent_load(NO_ARENA)),
              {{{"mapname q3dm17"}, music::silent}})},
        {"back to the menus from a blacklisted arena",
         then(then(menus, map_load(BUNKER, music::silent)), {{{UI}, music::silent}, {{MOD}, music::new_track}})},
        {"the same arena from the menus keeps its standing",
         then(then(then(menus, map_load(COLD_WAR, music::new_track)), {{{UI}, music::plays_on}, {{MOD}, music::plays_on}}),
              map_load(COLD_WAR, music::plays_on))},
    };
}

TEST_P(LaunchPatterns, MusicAfterEachLine) {
    const launch_pattern& pattern = GetParam();
    for (std::size_t i = 0; i < pattern.steps.size(); ++i) {
        const step& s = pattern.steps[i];
        SCOPED_TRACE("step " + std::to_string(i + 1) + ": " + (s.lines.empty() ? "(no line)" : s.lines.front()));
        const int before = starts();
        const bool was_busy = driver.busy();
        driver.lines(s.lines);
        driver.advance(s.wait);
        switch (s.after) {
            case music::silent: EXPECT_FALSE(driver.busy()); EXPECT_EQ(starts(), before); break;
            case music::new_track: EXPECT_TRUE(driver.busy()); EXPECT_EQ(starts(), before + 1); break;
            case music::plays_on:
                EXPECT_TRUE(was_busy && driver.busy());
                EXPECT_EQ(starts(), before);
                break;
        }
    }
    // Where the music plays on a map the keys act; on a silent map they are refused. The keys are
    // bound once, however often the interface reloads.
    if (driver.state.is_in_map()) {
        EXPECT_EQ(driver.state.is_ra3_map(), driver.busy());
    }
    if (starts() > 0) {
        EXPECT_NE(output().find(pattern.first_volume), std::string::npos);
    }
    EXPECT_EQ(driver.count_sent(KEY_BINDINGS), 1);
    if (HasFailure()) std::cerr << output();
}

INSTANTIATE_TEST_SUITE_P(Ioquake3, LaunchPatterns, testing::ValuesIn(launch_patterns()),
                         [](const testing::TestParamInfo<launch_pattern>& info) { return test::case_name(info.param.name); });

}  // namespace
}  // namespace q3al
