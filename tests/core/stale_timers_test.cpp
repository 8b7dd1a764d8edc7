// A decision carried out later belongs to the moment it was made for: each kind of timer, set and
// then overtaken by a change of the game or the music before it falls due, does nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/player.h"
#include "harness/console_lines.h"
#include "harness/step_driver.h"

namespace q3al {
namespace {

using namespace test::lines;
constexpr const char* ARENA_MOD = MOD;
constexpr const char* VOLUME = "\"s_musicvolume\" is:\"0.25^7\", the default";
constexpr const char* UNKNOWN_MAP = "mapname                 q3dm17";
constexpr const char* NEXT = "]\\nexttrack";

// Lines at one moment, then the time that passes before the next.
struct moment_lines {
    std::vector<std::string> lines;
    double then = 0.0;
};

struct stale_case {
    std::string name;
    std::vector<moment_lines> arm;     // sets the timer, and leaves it pending
    std::vector<moment_lines> change;  // what happens before it falls due
    bool shutdown = false;             // the launcher shuts down instead
    // What the timer would have done, and how often it is seen from the change on.
    std::string effect;
    int expected;
};

void PrintTo(const stale_case& c, std::ostream* out) { *out << c.name; }

// The mod active a second time: the game's volume is known, so the first track waits 1 s.
const std::vector<moment_lines> second_activation = {
    {{UI}, 0.5}, {{ARENA_MOD, VOLUME}, 2.0}, {{UI}, 0.5}, {{OTHER_MOD}, 1.0}, {{UI}, 0.5}, {{ARENA_MOD}, 0.2}};
// The mod active for the first time, with no volume answer: the start waits up to 3 s for it.
const std::vector<moment_lines> held_for_volume = {{{UI}, 0.5}, {{ARENA_MOD}, 1.0}};
// A track started in the menus by the next key: its title goes out 0.1 s later.
const std::vector<moment_lines> key_start = {{{UI}, 0.5}, {{ARENA_MOD, VOLUME}, 2.0}, {{NEXT}, 0.0}};
// A map that is no arena and not in the override list: the music stops 0.3 s after the list says so.
const std::vector<moment_lines> unknown_map = {
    {{UI}, 0.5}, {{ARENA_MOD, VOLUME}, 2.0}, {{LOADED}, 0.6}, {{NO_ARENA}, 0.2}, {{UNKNOWN_MAP}, 0.0}};

std::vector<stale_case> stale_cases() {
    const std::string play = "play ";
    const std::string title = "echo;echo;echo;echo \"Playing: ";
    return {
        {"first track, mod deactivated", second_activation, {{{UI}, 0.1}, {{OTHER_MOD}, 0.0}}, false, play, 0},
        {"first track, mod activated again",
         second_activation,
         {{{UI}, 0.1}, {{OTHER_MOD}, 0.1}, {{UI}, 0.1}, {{ARENA_MOD}, 0.0}},
         false,
         play,
         1},
        {"first track, map loaded", second_activation, {{{LOADED}, 0.0}}, false, play, 0},
        {"first track, map blacklisted", second_activation, {{{LOADED}, 0.6}, {{BUNKER}, 0.0}}, false, play, 0},
        {"first track, track replaced", second_activation, {{{NEXT}, 0.0}}, false, play, 1},
        {"first track, shutdown", second_activation, {}, true, play, 0},
        {"held start, mod deactivated", held_for_volume, {{{UI}, 0.1}, {{OTHER_MOD}, 0.0}}, false, play, 0},
        {"held start, mod activated again",
         held_for_volume,
         {{{UI}, 0.1}, {{OTHER_MOD}, 0.1}, {{UI}, 0.1}, {{ARENA_MOD}, 0.0}},
         false,
         play,
         1},
        {"held start, map blacklisted", held_for_volume, {{{LOADED}, 0.6}, {{BUNKER}, 0.0}}, false, play, 0},
        {"held start, shutdown", held_for_volume, {}, true, play, 0},
        {"announcement, track replaced", key_start, {{{NEXT}, 0.0}}, false, title, 1},
        {"announcement, mod deactivated", key_start, {{{UI}, 0.02}, {{OTHER_MOD}, 0.0}}, false, title, 0},
        {"announcement, shutdown", key_start, {}, true, title, 0},
        {"unknown map's stop, map loaded", unknown_map, {{{LOADED}, 0.6}, {{COLD_WAR}, 0.0}}, false, "stop", 0},
        {"unknown map's stop, mod deactivated",
         unknown_map,
         {{{UI}, 0.1}, {{OTHER_MOD}, 0.0}},
         false,
         "stop",
         1},  // the mod's own stop, not the timer's
        {"unknown map's stop, shutdown", unknown_map, {}, true, "stop", 1},  // the shutdown's own
    };
}

class StaleTimers : public testing::TestWithParam<stale_case> {
  protected:
    StaleTimers() {
        driver.use_playlist({"/music/a.ogg", "/music/b.ogg", "/music/c.ogg"});
        driver.lists["ra3_maps.txt"] = {};
        driver.lists["arena0_bl.txt"] = {"the bunker"};
        driver.state.ra3_maps_path = "ra3_maps.txt";
        driver.state.arena0_bl_path = "arena0_bl.txt";
        driver.state.current_mode = MODE_SEQUENTIAL;
    }
    void run(const std::vector<moment_lines>& moments) {
        for (const moment_lines& m : moments) {
            driver.lines(m.lines);
            driver.advance(m.then);
        }
    }
    int seen(const std::string& effect) const {
        const auto matches = [&](const std::string& text) { return text.starts_with(effect); };
        // A title's line may begin with the track's volume question.
        const auto holds = [&](const std::string& text) { return text.find(effect) != std::string::npos; };
        return static_cast<int>(std::count_if(driver.music.begin(), driver.music.end(), matches) +
                                std::count_if(driver.sent.begin(), driver.sent.end(), holds));
    }

    test::step_driver driver;
};

TEST_P(StaleTimers, DoNothingInAnotherSituation) {
    const stale_case& c = GetParam();
    run(c.arm);
    driver.clear();
    run(c.change);
    if (c.shutdown) driver.deliver(events::shutdown{});
    driver.settle();
    EXPECT_EQ(seen(c.effect), c.expected) << testing::PrintToString(driver.music) << "\n"
                                          << testing::PrintToString(driver.sent);
}

INSTANTIATE_TEST_SUITE_P(Table, StaleTimers, testing::ValuesIn(stale_cases()),
                         [](const auto& info) { return test::case_name(info.param.name); });

// The music output reports a start after the loop has decided the next thing: a start that was
// replaced or stopped in between changes nothing, and is not announced.
TEST(StaleStarts, AStartOvertakenByALaterDecisionIsIgnored) {
    test::step_driver driver;
    driver.use_playlist({"/music/a.ogg"});
    std::vector<action> decided;
    auto decide = [&](void (*operation)(step_context&)) {
        action_list out;
        step_context context{driver.state, std::chrono::steady_clock::now(), out};
        operation(context);
        for (action& a : out.take()) decided.push_back(std::move(a));
    };
    decide(play_current);
    const auto play = std::get<actions::play>(decided.front());
    decide(stop_playback);
    driver.deliver(events::track_started{play.path, 1, play.decision});
    EXPECT_FALSE(driver.state.is_playing);
    EXPECT_EQ(driver.state.music, music_status::stopped);
    driver.settle();
    EXPECT_TRUE(driver.sent.empty());
}

// A start that fails after the music was stopped tries no further entry: the stop stands.
TEST(StaleStarts, AFailureAfterAStopStartsNothing) {
    test::step_driver driver;
    driver.use_playlist({"/music/a.ogg", "/music/b.ogg"});
    action_list out;
    step_context context{driver.state, std::chrono::steady_clock::now(), out};
    play_current(context);
    const auto play = std::get<actions::play>(out.all().front());
    driver.decide(stop_playback);
    driver.clear();
    driver.deliver(events::track_failed{play.path, "Track not found", play.attempt});
    EXPECT_TRUE(driver.music.empty()) << testing::PrintToString(driver.music);
    EXPECT_TRUE(driver.printed_line("[DEBUG] Cannot play /music/a.ogg: Track not found"));
}

}  // namespace
}  // namespace q3al
