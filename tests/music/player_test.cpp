// The playback operations as decisions: what each one asks of the music output and the game, on
// a clock the test moves.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "core/console_commands.h"
#include "core/player.h"
#include "core/playlist.h"
#include "harness/step_driver.h"
#include "music/music_output.h"

namespace q3al {
namespace {

// A title's announcement: three empty lines, then the title, in one console line.
std::string announced(const std::string& title) { return "echo;echo;echo;echo \"Playing: " + title + "\""; }

class Player : public testing::Test {
protected:
    Player() {
        driver.state.current_mode = play_mode::sequential;
        driver.state.playlist_path = "/music/playlist.txt";
        driver.state.mod = game_mod::arena;  // in the menus, where the controls act
    }
    // A playlist of tracks that exist, unless named in `missing`.
    void use_playlist(const std::vector<std::string>& names, const std::vector<std::string>& missing = {}) {
        for (const std::string& name : names) {
            if (std::find(missing.begin(), missing.end(), name) == missing.end()) driver.tracks.insert("/music/" + name);
            driver.state.playlist.push_back("/music/" + name);
        }
    }
    // An operation, as the player asks for it: a key in the game, or the desktop's play or stop.
    void run(void (*operation)(step_context&)) {
        if (operation == play_current) {
            driver.deliver(events::media_control{media_command::play});
        } else if (operation == stop_playback) {
            driver.deliver(events::media_control{media_command::stop});
        } else if (operation == next_track) {
            driver.line("]\\nexttrack");
        } else if (operation == previous_track) {
            driver.line("]\\prevtrack");
        } else if (operation == toggle_pause) {
            driver.line("]\\pausetrack");
        } else {
            driver.line("]\\musicmode");
        }
    }

    test::step_driver driver;
};

TEST_F(Player, AStartIsAnnouncedWithTheTitleOfWhenTheAnnouncementGoesOut) {
    use_playlist({"Intro Theme.mp3", "x.y.ogg"});
    run(play_current);
    EXPECT_EQ(driver.sounding(), "/music/Intro Theme.mp3");
    EXPECT_TRUE(driver.printed_line("[DEBUG] Playing: Intro Theme at volume 0.5"));
    EXPECT_TRUE(driver.sent.empty());
    driver.advance(0.1);
    EXPECT_EQ(driver.sent, std::vector<std::string>{announced("Intro Theme")});

    // Two starts less than 0.1 s apart (x.y, then Intro Theme again): one announcement, of the
    // second title, with the volume question the keys ask in the same line.
    driver.clear();
    run(next_track);
    driver.advance(0.05);
    run(next_track);
    driver.advance(0.2);
    EXPECT_EQ(driver.sent, std::vector<std::string>{"s_musicvolume;" + announced("Intro Theme")});
}

TEST_F(Player, ModesDecideTheEntryAfterNextAndPrevious) {
    struct mode_case {
        play_mode mode;
        void (*operation)(step_context&);
        std::size_t from, to;
    };
    const std::vector<mode_case> cases = {
        {play_mode::sequential, next_track, 0, 1},     {play_mode::sequential, next_track, 2, 0},
        {play_mode::sequential, previous_track, 0, 2}, {play_mode::shuffle, previous_track, 1, 0},
        {play_mode::loop, next_track, 1, 1},           {play_mode::loop, previous_track, 1, 1},
    };
    use_playlist({"a.mp3", "b.mp3", "c.mp3"});
    for (const mode_case& c : cases) {
        SCOPED_TRACE(std::string(mode_text(c.mode)) + " from " + std::to_string(c.from));
        driver.state.current_mode = c.mode;
        driver.state.playlist_index = c.from;
        run(c.operation);
        EXPECT_EQ(driver.state.playlist_index, c.to);
        EXPECT_EQ(driver.sounding(), driver.state.playlist[c.to]);
    }
}

TEST_F(Player, NextAndPreviousAskForTheVolumeOnceWhileTheAnswerIsAwaited) {
    use_playlist({"a.mp3", "b.mp3"});
    run(next_track);
    run(previous_track);
    run(toggle_pause);
    EXPECT_TRUE(driver.sent.empty());  // the question waits for the title
    driver.advance(0.1);
    EXPECT_EQ(driver.sent, std::vector<std::string>{"s_musicvolume;" + announced("a")});
    driver.advance(5);  // the answer never came: the next control asks again
    driver.clear();
    run(toggle_pause);
    EXPECT_EQ(driver.sent, std::vector<std::string>{"s_musicVolume"});  // no title: at once

    // A track that cannot start has no title: its question goes alone, a second later.
    driver.advance(5);
    driver.tracks.clear();
    driver.clear();
    run(next_track);
    driver.advance(0.9);
    EXPECT_TRUE(driver.sent.empty());
    driver.advance(0.1);
    EXPECT_EQ(driver.sent, std::vector<std::string>{"s_musicvolume"});
}

TEST_F(Player, PauseResumeAndStopAreNoEndOfATrackButARealEndAdvances) {
    use_playlist({"a.mp3", "b.mp3"});
    run(play_current);
    run(toggle_pause);
    EXPECT_EQ(driver.state.status(), music_status::paused);
    driver.deliver(events::track_ended{driver.state.track_generation});  // the watcher sees silence
    run(toggle_pause);
    EXPECT_EQ(driver.state.status(), music_status::playing);
    EXPECT_EQ(driver.music, (std::vector<std::string>{"play /music/a.mp3 0.5", "pause", "resume"}));

    driver.end_track();
    EXPECT_TRUE(driver.printed_line("[DEBUG] Track finished. Advancing to next track."));
    EXPECT_EQ(driver.sounding(), "/music/b.mp3");

    // An end reported for a track already replaced is not the end of the new one.
    driver.clear();
    driver.deliver(events::track_ended{driver.state.track_generation - 1});
    run(stop_playback);
    driver.deliver(events::track_ended{driver.state.track_generation});
    EXPECT_EQ(driver.music, std::vector<std::string>{"stop"});
}

// With the music output on a worker of its own, a failure can come after the user has moved on,
// or after the playlist was read again: it is named, and decides nothing any more.
TEST_F(Player, AFailureOfAnEarlierStartOnlyNamesTheFile) {
    use_playlist({"a.mp3", "b.mp3", "c.mp3"});
    run(play_current);
    const std::uint64_t first = driver.state.decision;
    run(next_track);
    driver.clear();
    driver.deliver(events::track_failed{"/music/a.mp3", "gone meanwhile", first});
    EXPECT_EQ(driver.printed,
              std::vector<std::string>{"[DEBUG] Cannot play /music/a.mp3: gone meanwhile"});
    EXPECT_TRUE(driver.music.empty());
    EXPECT_EQ(driver.state.playlist_index, 1u);

    const std::uint64_t second = driver.state.decision;
    driver.deliver(events::playlist_read{test::whole_playlist(driver.state.playlist)});
    driver.deliver(events::track_failed{"/music/b.mp3", "gone meanwhile", second});
    EXPECT_TRUE(driver.music.empty());
    EXPECT_FALSE(driver.state.unplayable.contains("/music/b.mp3"));  // the new list tries it again
}

// One play asks the music output for the entries ahead too: the missing ones are named in order,
// each file once, in one report, and are not tried again while the list stays as it is.
TEST_F(Player, OnePlayGoesOnToTheEntriesAheadAndTheirFailuresAreNotTriedAgain) {
    use_playlist({"m1.mp3", "m2.mp3", "m1.mp3", "good.mp3"}, {"m1.mp3", "m2.mp3"});
    run(play_current);
    EXPECT_EQ(driver.music, std::vector<std::string>{"play /music/m1.mp3 0.5"});
    EXPECT_EQ(driver.printed,
              (std::vector<std::string>{"[DEBUG] Cannot play /music/m1.mp3: Track not found",
                                        "[DEBUG] Cannot play /music/m2.mp3: Track not found",
                                        "[DEBUG] Playing: good at volume 0.5"}));
    EXPECT_EQ(driver.state.playlist_index, 3u);

    driver.clear();
    run(next_track);
    EXPECT_EQ(driver.music, std::vector<std::string>{"play /music/good.mp3 0.5"});
    EXPECT_EQ(driver.printed, std::vector<std::string>{"[DEBUG] Playing: good at volume 0.5"});
}

// Thousands of missing entries cost a play a batch, not one each.
TEST_F(Player, ManyMissingEntriesArePassedOverInAFewPlays) {
    std::vector<std::string> names, missing;
    for (int i = 0; i < 200; ++i) names.push_back("gone" + std::to_string(i) + ".mp3");
    missing = names;
    names.push_back("good.mp3");
    use_playlist(names, missing);
    run(play_current);
    EXPECT_EQ(driver.sounding(), "/music/good.mp3");
    EXPECT_LE(driver.music.size(), 4u);
    ASSERT_EQ(driver.printed.size(), 201u);
    for (int i = 0; i < 200; ++i)
        EXPECT_EQ(driver.printed[i],
                  "[DEBUG] Cannot play /music/gone" + std::to_string(i) + ".mp3: Track not found");
}

// A stop that comes before the batch's report stands; the failures the report tells still count.
TEST_F(Player, ABatchReportedAfterAStopNamesItsFailuresAndStartsNothing) {
    use_playlist({"m1.mp3", "m2.mp3", "good.mp3"}, {"m1.mp3", "m2.mp3"});
    driver.music_reports = false;
    run(play_current);
    run(stop_playback);
    driver.report_music();
    EXPECT_TRUE(std::holds_alternative<phase::stopped>(driver.state.music));
    EXPECT_TRUE(driver.printed_line("[DEBUG] Cannot play /music/m1.mp3: Track not found"));
    EXPECT_TRUE(driver.state.unplayable.contains("/music/m2.mp3"));
    EXPECT_FALSE(driver.printed_line("[DEBUG] No playable track in the playlist."));

    driver.music_reports = true;
    driver.clear();
    run(play_current);
    EXPECT_EQ(driver.music, std::vector<std::string>{"play /music/good.mp3 0.5"});
    EXPECT_EQ(driver.sounding(), "/music/good.mp3");
}

TEST_F(Player, AnEmptyPlaylistPlaysNothingAndAsksNothingButStopAndModeStillAct) {
    for (auto operation : {play_current, next_track, previous_track, toggle_pause}) run(operation);
    EXPECT_TRUE(driver.music.empty());
    EXPECT_TRUE(driver.sent.empty());
    run(stop_playback);
    run(change_mode);
    EXPECT_EQ(driver.music, std::vector<std::string>{"stop"});
    EXPECT_EQ(driver.sent, std::vector<std::string>{"echo _musicmode shuffle"});
    EXPECT_TRUE(driver.printed_line("[DEBUG] Mode changed to: shuffle"));
    EXPECT_TRUE(driver.printed_line("[DEBUG] Failed to open playlist.txt"));  // reloaded: none there
}

// The mode is kept as a value and shown by its name: the cycle names each mode, in the console
// and in the messages, as the player has always read it.
TEST_F(Player, TheModeCycleNamesEachMode) {
    const std::vector<std::string> names = {"shuffle", "loop", "sequential", "shuffle"};
    for (const std::string& name : names) {
        driver.clear();
        run(change_mode);
        EXPECT_EQ(driver.sent, std::vector<std::string>{"echo _musicmode " + name});
        EXPECT_TRUE(driver.printed_line("[DEBUG] Mode changed to: " + name));
        EXPECT_EQ(mode_text(driver.state.current_mode), name);
    }
}

TEST_F(Player, AReloadFollowsTheTrackLastStartedByStem) {
    use_playlist({"a.mp3", "b.mp3", "c.mp3"});
    driver.state.playlist_index = 1;
    run(play_current);
    const playlist_file reordered =
        test::whole_playlist({"/music/c.mp3", "/other/b.ogg", "/music/a.mp3"});
    driver.deliver(events::playlist_read{reordered});
    EXPECT_EQ(driver.state.playlist_index, 1u);
    EXPECT_EQ(driver.music.size(), 1u);  // untouched

    // Gone from the list: its first entry starts where music plays, and only there.
    driver.tracks.insert("/music/d.mp3");
    run(toggle_pause);
    driver.deliver(events::playlist_read{test::whole_playlist({"/music/d.mp3"})});
    EXPECT_FALSE(driver.busy());
    run(toggle_pause);
    driver.deliver(events::playlist_read{test::whole_playlist({"/music/d.mp3", "/music/a.mp3"})});
    EXPECT_EQ(driver.state.playlist_index, 0u);
    driver.deliver(events::playlist_read{test::whole_playlist({"/music/a.mp3"})});
    EXPECT_EQ(driver.sounding(), "/music/a.mp3");
}

// A title is outside input: in the announcement's line it stays the argument of its "echo", as the
// engine's command buffer and parser read the line, whatever it holds.
TEST_F(Player, ATitleCanNeverRunACommand) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Intro Theme", "Intro Theme"},
        {"x; quit", "x; quit"},
        {"say \"hi\"; quit", "say 'hi'; quit"},
        {"\"; quit; echo \"", "'; quit; echo '"},
        {"AC\\DC\\", "AC\\DC\\"},
        {"live // quit", "live // quit"},
        {"a /* b", "a /* b"},
        {"a\nquit", "aquit"},
        {"b\r\nbind x quit", "bbind x quit"},
        // The console takes printable ASCII only: the nearest ASCII of each other character.
        {"caf\xc3\xa9 \xc2\x85ok", "cafe ok"},
    };
    for (const auto& [title, shown] : cases) {
        const std::string line = announcement_command(title);
        EXPECT_EQ(line, announced(shown)) << title;
        const std::vector<std::string_view> commands = split_commands(line);
        ASSERT_EQ(commands.size(), 4u) << line;
        EXPECT_EQ(commands[3], "echo \"Playing: " + shown + "\"");
    }
}

// A file's tags are outside input: what the desktop is shown of them is one line of valid text, of
// a bounded length, and nothing where nothing of a tag is left.
TEST(ShownTag, IsOneLineOfValidTextAtMostTagLimitLong) {
    const std::string long_tag(5000, 'x');
    const std::string cut_in_a_character = std::string(TAG_LIMIT - 1, 'x') + "\xc3\xa9";
    const std::vector<std::pair<const char*, std::optional<std::string>>> cases = {
        {nullptr, std::nullopt},
        {"", std::nullopt},
        {" \t ", std::nullopt},
        {"Song Title", "Song Title"},
        {"  Caf\xc3\xa9 \xe6\x9d\xb1\xe4\xba\xac ", "Caf\xc3\xa9 \xe6\x9d\xb1\xe4\xba\xac"},
        {"two\nlines\x1b[31m red", "twolines[31m red"},
        {"caf\xe9 latin-1", "caf latin-1"},
        {"a\xef\xbf\xbe\xef\xb7\x90" "b", "ab"},  // U+FFFE and U+FDD0 are no characters
        {"\x01\x02", std::nullopt},
        {long_tag.c_str(), std::string(TAG_LIMIT, 'x')},
        {cut_in_a_character.c_str(), std::string(TAG_LIMIT - 1, 'x')},
    };
    for (const auto& [tag, shown] : cases) EXPECT_EQ(shown_tag(tag), shown) << (tag ? tag : "(null)");
}

TEST(MixerVolume, FractionTimes128AtMostFull) {
    const std::vector<std::pair<double, int>> cases = {{0.5, 64}, {1.0, 128}, {0.999, 127}, {2.5, 128}, {0.0, 0},
                                                       {0.004, 0}, {1e308 * 10, 128}};
    for (const auto& [fraction, volume] : cases) EXPECT_EQ(mixer_volume(fraction), volume) << fraction;
}

}  // namespace
}  // namespace q3al

namespace q3al {
namespace {

// A file that declares its length is cut short when it ends well before it (before half of it, and
// a second early at least): it is named at its first end and passed over. One that declares a
// short length plays every time. A file that declares none would otherwise start again with every
// end when it is cut short: three ends at once of it in a row name it once and pass it over. Each
// step of a case is the time a track sounds before it ends by itself.
struct ends_case {
    std::string description;
    std::vector<std::string> playlist;
    play_mode mode;
    std::vector<double> lengths;  // how long each track sounds, in turn, before its end
    // The files named as cut short, in order: a name alone was named as ending at once.
    std::vector<std::string> named;
    int starts;                      // the starts in all, the first one included
    std::map<std::string, double> declared = {};  // the lengths the files declare, where they do

    friend void PrintTo(const ends_case& c, std::ostream* out) { *out << c.description; }
};

class EndsEarly : public testing::TestWithParam<ends_case> {};

TEST_P(EndsEarly, IsNamedOnceAndPassedOver) {
    const ends_case& c = GetParam();
    test::step_driver driver;
    driver.state.current_mode = c.mode;
    for (const std::string& name : c.playlist) {
        driver.tracks.insert("/music/" + name);
        driver.state.playlist.push_back("/music/" + name);
    }
    for (const auto& [name, seconds] : c.declared) driver.lengths["/music/" + name] = seconds;
    // In the menus of the arena mod the desktop's play starts the music.
    driver.state.mod = game_mod::arena;
    driver.deliver(events::media_control{media_command::play});
    for (double seconds : c.lengths) {
        driver.advance(seconds);
        driver.end_track();
    }
    std::vector<std::string> named;
    for (const std::string& line : driver.printed) {
        if (line.starts_with("[DEBUG] Cannot play ")) named.push_back(line);
    }
    std::vector<std::string> expected;
    for (const std::string& name : c.named) {
        const bool at_once = name.find(':') == std::string::npos;
        expected.push_back("[DEBUG] Cannot play /music/" + name + (at_once ? ": it ended at once (it may be cut short)" : ""));
    }
    EXPECT_EQ(named, expected);
    EXPECT_EQ(std::count_if(driver.music.begin(), driver.music.end(),
                            [](const std::string& m) { return m.starts_with("play "); }),
              c.starts);
}

INSTANTIATE_TEST_SUITE_P(
    Tracks, EndsEarly,
    testing::Values(
        ends_case{"the only entry, cut short", {"cut.mp3"}, play_mode::sequential, {0.1, 0.1, 0.1, 0.1}, {"cut.mp3"}, 3},
        ends_case{"a cut-short file in loop mode gives way to the next entry",
                  {"cut.mp3", "good.mp3"},
                  play_mode::loop,
                  {0.1, 0.1, 0.1, 200.0},
                  {"cut.mp3"},
                  5},
        ends_case{"a short track between longer ones",
                  {"long1.mp3", "short.mp3", "long2.mp3"},
                  play_mode::sequential,
                  {200.0, 0.2, 200.0, 200.0, 0.2, 200.0, 200.0, 0.2, 200.0},
                  {},
                  10},
        ends_case{"a round of short tracks", {"a.mp3", "b.mp3", "c.mp3"}, play_mode::sequential,
                  {0.2, 0.2, 0.2, 0.2, 0.2, 0.2}, {}, 7},
        ends_case{"twice at once, then a whole play", {"jingle.mp3"}, play_mode::sequential,
                  {0.1, 0.1, 3.0, 0.1, 0.1}, {}, 6},
        ends_case{"half a second is no end at once", {"half.mp3"}, play_mode::sequential,
                  {0.5, 0.5, 0.5, 0.5}, {}, 5},
        ends_case{"a file short from end to end plays every time", {"blip.wav"}, play_mode::loop,
                  {0.05, 0.05, 0.05, 0.05, 0.05}, {}, 6, {{"blip.wav", 0.05}}},
        ends_case{"a file that ends well before its declared length, at its first end",
                  {"cut.mp3", "good.mp3"},
                  play_mode::loop,
                  {0.3, 200.0},
                  {"cut.mp3: it ended after 0.3 s of the 5.2 s it declares (it is cut short)"},
                  3,
                  {{"cut.mp3", 5.2}, {"good.mp3", 200.0}}},
        ends_case{"a whole play of a declared length, a little early", {"song.ogg"}, play_mode::loop,
                  {179.5, 179.5}, {}, 3, {{"song.ogg", 180.0}}},
        ends_case{"less than a second early is no cut", {"short.wav"}, play_mode::loop,
                  {0.5, 0.5}, {}, 3, {{"short.wav", 1.4}}},
        ends_case{"more than half of it is no cut", {"torn.ogg"}, play_mode::loop,
                  {6.0, 6.0}, {}, 3, {{"torn.ogg", 10.0}}},
        ends_case{"before half of it is a cut", {"torn.ogg"}, play_mode::loop,
                  {4.9, 4.9}, {"torn.ogg: it ended after 4.9 s of the 10.0 s it declares (it is cut short)"}, 1,
                  {{"torn.ogg", 10.0}}}),
    [](const testing::TestParamInfo<ends_case>& info) { return test::case_name(info.param.description); });

}  // namespace
}  // namespace q3al
