// A decision carried out later belongs to the moment it was made for: each kind of timer, set and
// then overtaken by a change of the game or the music before it falls due, does nothing; and the
// one rule that says so, for a stamp of each kind.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "core/key_bindings.h"
#include "core/line_handler.h"
#include "core/moments.h"
#include "core/player.h"
#include "core/questions.h"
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
// The mod just active: the keys are bound half a second later, behind the volume question.
const std::vector<moment_lines> activated = {{{UI}, 0.5}, {{ARENA_MOD}, 0.2}};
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
        {"keys' bindings, mod deactivated",
         activated,
         {{{UI}, 0.1}, {{OTHER_MOD}, 0.0}},
         false,
         KEY_BINDINGS,
         0},
        {"keys' bindings, mod activated again",
         activated,
         {{{UI}, 0.1}, {{OTHER_MOD}, 0.1}, {{UI}, 0.1}, {{ARENA_MOD}, 0.0}},
         false,
         KEY_BINDINGS,
         1},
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
        driver.state.current_mode = play_mode::sequential;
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
    driver.state.mod = game_mod::arena;
    driver.music_reports = false;  // the start is reported after the stop
    driver.deliver(events::media_control{media_command::play});
    driver.deliver(events::media_control{media_command::stop});
    driver.report_music();
    EXPECT_EQ(driver.state.status(), music_status::stopped);
    driver.settle();
    EXPECT_TRUE(driver.sent.empty());
}

// A start that fails after the music was stopped tries no further entry: the stop stands.
TEST(StaleStarts, AFailureAfterAStopStartsNothing) {
    test::step_driver driver;
    driver.use_playlist({"/music/a.ogg", "/music/b.ogg"});
    driver.tracks.erase("/music/a.ogg");
    driver.state.mod = game_mod::arena;
    driver.music_reports = false;  // the failure is reported after the stop
    driver.deliver(events::media_control{media_command::play});
    driver.deliver(events::media_control{media_command::stop});
    driver.clear();
    driver.report_music();
    EXPECT_TRUE(driver.music.empty()) << testing::PrintToString(driver.music);
    EXPECT_TRUE(driver.printed_line("[DEBUG] Cannot play /music/a.ogg: Track not found"));
}

// The one rule, for a stamp of each kind: it counts in the situation it was made in, and no more
// once a part of the situation it is about has moved on. The timers are set by a decision the
// driver runs as a step of its own, and so stamped as a step stamps them; the questions are raised
// as the game-following raises them.
enum class change { none, mod, map, track, hold_released, hold_renewed, question_new, answered };

constexpr change ALL_CHANGES[] = {
    change::none,          change::mod,          change::map,          change::track,
    change::hold_released, change::hold_renewed, change::question_new, change::answered};

struct moment_case {
    std::string name;
    std::function<stamp(test::step_driver&)> make;
    std::set<change> voided_by;
};

void PrintTo(const moment_case& c, std::ostream* out) { *out << c.name; }

std::function<stamp(test::step_driver&)> timer_of(timer_kind kind) {
    return [kind](test::step_driver& d) {
        d.decide([kind](step_context& s) { s.out.after(1.0, {kind, question_kind::volume}); });
        return d.pending_timers().back().moment;
    };
}

stamp arena_question(test::step_driver& d) {
    d.decide([](step_context& s) { ask(s, question_kind::arena, "arena0", 0.5); });
    return current_question(d.state, question_kind::arena)->moment;
}

stamp mod_question(test::step_driver& d) {
    d.decide([](step_context& s) { ask(s, question_kind::mod, "fs_game", 0.3); });
    return current_question(d.state, question_kind::mod)->moment;
}

std::vector<moment_case> moment_cases() {
    using enum change;
    return {
        {"the first track", timer_of(timer_kind::first_track), {mod, map, track}},
        {"a title's announcement", timer_of(timer_kind::announce), {track}},
        {"an unknown map's stop", timer_of(timer_kind::stop_music), {mod, map}},
        {"a held start's wait",
         timer_of(timer_kind::volume_patience),
         {mod, hold_released, hold_renewed}},
        {"a question's typing", timer_of(timer_kind::ask), {question_new, answered}},
        {"a question's deadline", timer_of(timer_kind::answer_deadline), {question_new, answered}},
        {"the state echo", timer_of(timer_kind::state_echo), {}},
        {"a refusal", timer_of(timer_kind::refusal), {}},
        {"the keys' bindings", timer_of(timer_kind::bind_keys), {mod}},
        {"the mod's wait for the log",
         timer_of(timer_kind::mod_patience),
         {question_new, answered}},
        {"the volume's wait for the start config",
         timer_of(timer_kind::start_volume_patience),
         {question_new, answered}},
        {"the arena question", arena_question, {map}},
        {"the mod question", mod_question, {}},
    };
}

// Every part of the situation away from 0: an arena mod active, a map loaded, a track started, a
// start held for the volume, which is being asked; and, for an engine followed through its log,
// the mod and the volume questions each held there for better news.
void any_situation(test::step_driver& d) {
    d.state.log.emplace();
    d.state.log->mod_held = 6;
    d.state.log->volume_held = 7;
    d.state.activation = 3;
    d.state.mod = game_mod::arena;
    d.state.map_serial = 2;
    d.state.decision = 5;
    d.state.music = phase::held{hold_reason::volume, held_start::current_track, 4};
    d.awaiting(question_kind::volume, "s_musicVolume");
}

void apply(change c, test::step_driver& d) {
    switch (c) {
        case change::none: break;
        case change::mod:
            ++d.state.activation;
            break;
        case change::map:
            ++d.state.map_serial;
            break;
        case change::track:
            ++d.state.decision;
            break;
        case change::hold_released:
            d.state.music = phase::stopped{};
            break;
        case change::hold_renewed:
            ++std::get<phase::held>(d.state.music).wait;
            break;
        // A new question held for the log is a new wait; an answer ends the wait.
        case change::question_new:
            d.awaiting(question_kind::volume, "s_musicVolume");
            d.state.log->mod_held = 8;
            d.state.log->volume_held = 9;
            break;
        case change::answered:
            current_question(d.state, question_kind::volume).reset();
            d.state.log->mod_held.reset();
            d.state.log->volume_held.reset();
            break;
    }
}

class OneRule : public testing::TestWithParam<moment_case> {};

TEST_P(OneRule, AStampCountsUntilWhatItIsAboutMovesOn) {
    const moment_case& c = GetParam();
    for (const change moved : ALL_CHANGES) {
        test::step_driver d;
        any_situation(d);
        const stamp moment = c.make(d);
        apply(moved, d);
        EXPECT_EQ(still_counts(d.state, moment), !c.voided_by.contains(moved))
            << "after change " << static_cast<int>(moved);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, OneRule, testing::ValuesIn(moment_cases()),
                         [](const auto& info) { return test::case_name(info.param.name); });

// A timer no step has stamped would outlive every change: it counts for nothing instead.
TEST(OneRuleStamping, ATimerSetOutsideAStepNeverCounts) {
    test::step_driver d;
    EXPECT_FALSE(still_counts(d.state, timer_purpose{timer_kind::refusal}.moment));
    EXPECT_FALSE(still_counts(d.state, timer_purpose{timer_kind::first_track}.moment));
}

// A decision the driver runs on its own has its timers stamped as a step has: the first track of
// an activation decided that way starts, unless a map has loaded before it falls due.
TEST(OneRuleStamping, TheDriverStampsTheTimersOfADecisionItRuns) {
    for (const bool map_loaded : {false, true}) {
        test::step_driver d;
        d.use_playlist({"/music/a.ogg"});
        d.state.current_mode = play_mode::sequential;
        d.state.game_volume_known = true;
        d.awaiting(question_kind::mod, "fs_game");
        d.decide([](step_context& s) {
            handle_engine_event(s, engine::answer{question_kind::mod, "arena"});
        });
        if (map_loaded) d.line(LOADED);
        d.advance(1.0);
        EXPECT_EQ(d.music, map_loaded ? std::vector<std::string>{}
                                      : std::vector<std::string>{"play /music/a.ogg 0.5"})
            << (map_loaded ? "a map loaded" : "in the menus");
    }
}

}  // namespace
}  // namespace q3al
