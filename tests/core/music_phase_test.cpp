// The music's phase against the events that move it, as lines and reports go into the step: a
// track's own end while the map's verdict is out, and a start that something else interrupts.
#include <gtest/gtest.h>

#include <algorithm>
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
