// The music's phase against the events that move it, as lines and reports go into the step: a
// track's own end while the map's verdict is out, and a start that something else interrupts.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "harness/console_lines.h"
#include "harness/step_driver.h"

namespace q3al {
namespace {

using namespace test::lines;
constexpr const char* VOLUME = "\"s_musicvolume\" is:\"0.25^7\", the default";
constexpr const char* PLAYLIST = "/music/playlist.txt";

class MusicPhase : public testing::Test {
  protected:
    MusicPhase() {
        const std::vector<std::string> tracks = {"/music/a.ogg", "/music/b.ogg", "/music/c.ogg"};
        driver.use_playlist(tracks);
        driver.playlists[PLAYLIST] = test::whole_playlist(tracks);
        driver.lists["ra3_maps.txt"] = {"ra3map_override"};
        driver.lists["arena0_bl.txt"] = {"the bunker"};
        driver.state.playlist_path = PLAYLIST;
        driver.state.ra3_maps_path = "ra3_maps.txt";
        driver.state.arena0_bl_path = "arena0_bl.txt";
        driver.state.current_mode = play_mode::sequential;
    }
    // Rocket Arena 3 in the menus, its volume told, "a" playing.
    void in_the_menus_with_music() {
        run({UI}, 0.5);
        run({MOD, VOLUME}, 2.0);
        ASSERT_EQ(driver.sounding(), "/music/a.ogg");
        driver.clear();
    }
    void run(const std::vector<std::string>& lines, double then) {
        driver.lines(lines);
        driver.advance(then);
    }
    int plays() const {
        return static_cast<int>(
            std::count_if(driver.music.begin(), driver.music.end(),
                          [](const std::string& m) { return m.starts_with("play "); }));
    }

    test::step_driver driver;
};

// The phase as a name: which phase, and what it is held or paused for.
std::string phase_name(const music_phase& music) {
    return std::visit(overloaded{
                          [](const phase::stopped&) -> std::string { return "stopped"; },
                          [](const phase::held& held) -> std::string {
                              return held.until == hold_reason::verdict ? "held for the verdict"
                                                                        : "held for the volume";
                          },
                          [](const phase::starting&) -> std::string { return "starting"; },
                          [](const phase::playing&) -> std::string { return "playing"; },
                          [](const phase::paused& paused) -> std::string {
                              return paused.with_job ? "paused with the job" : "paused";
                          },
                      },
                      music);
}

using driving = std::function<void(test::step_driver&)>;

void lines_then(test::step_driver& d, const std::vector<std::string>& lines, double then) {
    d.lines(lines);
    d.advance(then);
}

// Each phase, reached as the game and the player reach it.
void playing(test::step_driver& d) {
    lines_then(d, {UI}, 0.5);
    lines_then(d, {MOD, VOLUME}, 2.0);
}
void stopped(test::step_driver& d) {
    playing(d);
    d.deliver(events::media_control{media_command::stop});
}
void paused(test::step_driver& d) {
    playing(d);
    lines_then(d, {"]\\pausetrack"}, 0.1);
}
void paused_with_job(test::step_driver& d) {
    playing(d);
    d.deliver(events::job_stopped{});
}
// The next key's start, whose report the music output has not given yet ("b" is missing).
void starting(test::step_driver& d) {
    playing(d);
    d.tracks.erase("/music/b.ogg");
    d.music_reports = false;
    lines_then(d, {"]\\nexttrack"}, 0.1);
}
void on_a_map_being_asked(test::step_driver& d) {
    playing(d);
    lines_then(d, {UI, CGAME, LOADED}, 0.6);
}
void held_for_the_verdict(test::step_driver& d) {
    on_a_map_being_asked(d);
    d.end_track();
}
void held_for_the_volume(test::step_driver& d) {
    lines_then(d, {UI}, 0.5);
    lines_then(d, {MOD}, 1.0);
}

driving line(const std::string& text) {
    return [text](test::step_driver& d) { d.line(text); };
}
driving deliver(event e) {
    return [e](test::step_driver& d) { d.deliver(e); };
}
void own_end(test::step_driver& d) { d.end_track(); }
void its_report(test::step_driver& d) {
    d.music_reports = true;
    d.report_music();
}
void new_playlist(test::step_driver& d) {
    d.deliver(events::playlist_read{test::whole_playlist(d.state.playlist)});
}

struct phase_case {
    std::string name;
    driving from;
    std::string before;
    driving event;
    std::string after;
};

void PrintTo(const phase_case& c, std::ostream* out) { *out << c.name; }

std::vector<phase_case> phase_cases() {
    const driving other_mod = [](test::step_driver& d) {
        lines_then(d, {UI}, 0.5);
        d.line(OTHER_MOD);
    };
    return {
        {"stopped, next key", stopped, "stopped", line("]\\nexttrack"), "playing"},
        {"stopped, pause key", stopped, "stopped", line("]\\pausetrack"), "stopped"},
        {"stopped, a track's end", stopped, "stopped", deliver(events::track_ended{1}), "stopped"},
        {"playing, its own end", playing, "playing", own_end, "playing"},
        {"playing, an older track's end", playing, "playing", deliver(events::track_ended{0}),
         "playing"},
        {"playing, pause key", playing, "playing", line("]\\pausetrack"), "paused"},
        {"playing, the job stopped", playing, "playing", deliver(events::job_stopped{}),
         "paused with the job"},
        {"playing, another mod", playing, "playing", other_mod, "stopped"},
        {"playing, the launcher ends", playing, "playing", deliver(events::shutdown{}), "stopped"},
        {"playing, a blacklisted arena", on_a_map_being_asked, "playing", line(BUNKER), "stopped"},
        {"playing, its own end while the verdict is out", on_a_map_being_asked, "playing", own_end,
         "held for the verdict"},
        {"paused, pause key", paused, "paused", line("]\\pausetrack"), "playing"},
        {"paused, the job goes on", paused, "paused", deliver(events::job_continued{}), "paused"},
        {"paused, another mod", paused, "paused", other_mod, "paused"},
        {"paused with the job, the job goes on", paused_with_job, "paused with the job",
         deliver(events::job_continued{}), "playing"},
        {"starting, its failure: the next entry", starting, "starting", its_report, "playing"},
        {"starting, stopped before its report", starting, "starting",
         [](test::step_driver& d) {
             d.deliver(events::media_control{media_command::stop});
             its_report(d);
         },
         "stopped"},
        // The start that stayed pending for good: a new list ends the attempt, and its failure
        // ends the start.
        {"starting, a new playlist before its failure", starting, "starting",
         [](test::step_driver& d) {
             new_playlist(d);
             its_report(d);
         },
         "playing"},
        {"held for the verdict, an arena", held_for_the_verdict, "held for the verdict",
         line(COLD_WAR), "playing"},
        {"held for the verdict, a blacklisted arena", held_for_the_verdict, "held for the verdict",
         line(BUNKER), "stopped"},
        {"held for the verdict, back to the menus", held_for_the_verdict, "held for the verdict",
         line(UI), "stopped"},
        {"held for the verdict, the launcher ends", held_for_the_verdict, "held for the verdict",
         deliver(events::shutdown{}), "stopped"},
        {"held for the volume, its answer", held_for_the_volume, "held for the volume",
         line(VOLUME), "playing"},
        {"held for the volume, no answer in time", held_for_the_volume, "held for the volume",
         [](test::step_driver& d) { d.advance(3.0); }, "playing"},
        {"held for the volume, another mod", held_for_the_volume, "held for the volume", other_mod,
         "stopped"},
    };
}

class PhaseTable : public MusicPhase, public testing::WithParamInterface<phase_case> {};

TEST_P(PhaseTable, EachEventMovesThePhaseAsItsRuleSays) {
    const phase_case& c = GetParam();
    c.from(driver);
    ASSERT_EQ(phase_name(driver.state.music), c.before);
    c.event(driver);
    EXPECT_EQ(phase_name(driver.state.music), c.after) << testing::PrintToString(driver.music);
    // The phase says what sounds.
    EXPECT_EQ(driver.busy(), driver.state.is_playing()) << testing::PrintToString(driver.music);
}

INSTANTIATE_TEST_SUITE_P(Table, PhaseTable, testing::ValuesIn(phase_cases()),
                         [](const auto& info) { return test::case_name(info.param.name); });

// A track that ends by itself while the map's verdict is out: the music is held, and the verdict
// decides. An arena gets its track; any other map stays silent, not even for a moment.
struct held_case {
    std::string name;
    std::vector<std::string> before_end;  // lines after the map's load, before the track ends
    std::vector<std::string> verdict;     // the lines that bring the verdict
    int plays_after;                      // tracks started once the verdict has come
};

void PrintTo(const held_case& c, std::ostream* out) { *out << c.name; }

class HeldForTheVerdict : public MusicPhase, public testing::WithParamInterface<held_case> {};

TEST_P(HeldForTheVerdict, NothingStartsUntilTheVerdictAndOnlyAnArenaGetsItsTrack) {
    const held_case& c = GetParam();
    in_the_menus_with_music();
    run({UI, CGAME, LOADED}, 0.6);  // the arena question is typed and read
    run(c.before_end, 0.2);
    driver.end_track();
    driver.advance(0.5);
    EXPECT_EQ(plays(), 0) << testing::PrintToString(driver.music);
    EXPECT_FALSE(driver.busy());
    EXPECT_FALSE(driver.printed_line("[DEBUG] Track finished. Advancing to next track."));
    run(c.verdict, 6.0);
    EXPECT_EQ(plays(), c.plays_after) << testing::PrintToString(driver.music);
    EXPECT_EQ(driver.busy(), c.plays_after > 0);
    EXPECT_EQ(driver.count_sent("echo;echo;echo;echo \"Playing: b\""), 0)
        << "announced before the verdict";
}

INSTANTIATE_TEST_SUITE_P(
    Table, HeldForTheVerdict,
    testing::Values(
        held_case{"an arena", {}, {COLD_WAR}, 1}, held_case{"a blacklisted arena", {}, {BUNKER}, 0},
        held_case{"a map without arena0", {}, {"Unknown command \"arena0\""}, 0},
        held_case{"a question that lapses", {}, {}, 0},
        held_case{
            "a slow server status, a map that is no arena", {NO_ARENA}, {"mapname q3dm17"}, 0},
        held_case{"a slow server status, a map the override list names",
                  {NO_ARENA},
                  {"mapname ra3map_override"},
                  1}),
    [](const auto& info) { return test::case_name(info.param.name); });

// A start under way that the mode key (which reads the playlist again) interrupts, and whose file
// then fails: the start is over, and the next mod answer in the menus starts the music.
TEST_F(MusicPhase, AStartInterruptedByANewListDoesNotStayPending) {
    in_the_menus_with_music();
    driver.deliver(events::media_control{media_command::stop});
    driver.tracks.erase("/music/b.ogg");
    driver.music_reports = false;
    run({"]\\nexttrack"}, 0.1);
    run({"]\\musicmode"}, 0.1);
    driver.music_reports = true;
    driver.report_music();
    driver.clear();
    run({UI}, 0.5);
    run({MOD}, 2.0);
    EXPECT_TRUE(driver.busy()) << testing::PrintToString(driver.music);
}

}  // namespace
}  // namespace q3al
