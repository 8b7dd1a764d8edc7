// The playback operations as decisions: what each one asks of the music output and the game, on
// a clock the test moves.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "player/music_output.h"
#include "player/player.h"
#include "player/playlist.h"
#include "support/step_driver.h"
#include "support/temp_dir.h"
#include "support/tones.h"

namespace q3al {
namespace {

// Three empty echoes come before the title, each command ended by "\r\n". The title is appended to
// the fourth, so whatever it contains is read by the console as part of that command.
constexpr const char* ANNOUNCE = "echo\r\necho\r\necho\r\necho Playing: ";

// Runs single operations against the driver, which records the calls to the music output, the
// commands sent and the lines printed. No sound or file is needed: a path counts as an existing
// track when it is in the driver's tracks.
class Player : public testing::Test {
protected:
    Player() {
        driver.state.current_mode = MODE_SEQUENTIAL;
        driver.state.playlist_path = "/music/playlist.txt";
    }
    // A playlist of tracks that exist, unless named in `missing`.
    void use_playlist(const std::vector<std::string>& names, const std::vector<std::string>& missing = {}) {
        for (const std::string& name : names) {
            if (std::find(missing.begin(), missing.end(), name) == missing.end()) driver.tracks.insert("/music/" + name);
            driver.state.playlist.push_back("/music/" + name);
        }
    }
    // Takes a plain function, so the player's operations can be named directly and put in tables.
    void run(void (*operation)(step_context&)) { driver.decide(operation); }

    test::step_driver driver;
};

TEST_F(Player, AStartIsAnnouncedWithTheTitleOfWhenTheAnnouncementGoesOut) {
    use_playlist({"Intro Theme.mp3", "x.y.ogg"});
    run(play_current);
    EXPECT_EQ(driver.sounding(), "/music/Intro Theme.mp3");
    EXPECT_TRUE(driver.printed_line("[DEBUG] Playing: Intro Theme at volume 0.5"));
    // The start is printed at once, but its announcement waits for the clock, which has not moved
    // yet.
    EXPECT_TRUE(driver.sent.empty());
    driver.advance(0.1);
    EXPECT_EQ(driver.sent, std::vector<std::string>{ANNOUNCE + std::string("Intro Theme")});

    // Two starts less than 0.1 s apart (x.y, then Intro Theme again): one announcement, of the
    // second title.
    driver.clear();
    // Goes from 0 to 1, and the next one wraps back to 0. The first announcement would be due
    // after 0.1 s, which the later advance passes, yet just the second title goes out. The volume
    // is asked for at once and so comes before it, and one time for both controls.
    run(next_track);
    driver.advance(0.05);
    run(next_track);
    driver.advance(0.2);
    EXPECT_EQ(driver.sent, (std::vector<std::string>{"s_musicvolume", ANNOUNCE + std::string("Intro Theme")}));
}

// Sequential mode wraps at both ends: from 2 on to 0, and from 0 back to 2. Shuffle steps through
// the list as it stands, from 1 back to 0, because the mixing is done when a playlist is read and
// not at each step. Loop stays at 1 in both directions.
TEST_F(Player, ModesDecideTheEntryAfterNextAndPrevious) {
    struct mode_case {
        const char* mode;
        void (*operation)(step_context&);
        std::size_t from, to;
    };
    const std::vector<mode_case> cases = {
        {MODE_SEQUENTIAL, next_track, 0, 1},     {MODE_SEQUENTIAL, next_track, 2, 0},
        {MODE_SEQUENTIAL, previous_track, 0, 2}, {MODE_SHUFFLE, previous_track, 1, 0},
        {MODE_LOOP, next_track, 1, 1},           {MODE_LOOP, previous_track, 1, 1},
    };
    use_playlist({"a.mp3", "b.mp3", "c.mp3"});
    for (const mode_case& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + " from " + std::to_string(c.from));
        driver.state.current_mode = c.mode;
        // The driver is shared by all the cases, so mode and position are set anew for each.
        driver.state.playlist_index = c.from;
        run(c.operation);
        EXPECT_EQ(driver.state.playlist_index, c.to);
        // The index alone could move without a start, so the track that sounds is checked too.
        EXPECT_EQ(driver.sounding(), driver.state.playlist[c.to]);
    }
}

TEST_F(Player, NextAndPreviousAskForTheVolumeOnceWhileTheAnswerIsAwaited) {
    use_playlist({"a.mp3", "b.mp3"});
    run(next_track);
    run(previous_track);
    run(toggle_pause);
    // The whole list is compared. No announcement is in it, although tracks were started, because
    // the clock has not moved.
    EXPECT_EQ(driver.sent, std::vector<std::string>{"s_musicvolume"});
    driver.advance(5);  // the answer never came: the next control asks again
    // Drops whatever went out during those five seconds, so that the front of the list belongs to
    // the next control.
    driver.clear();
    run(previous_track);
    EXPECT_EQ(driver.sent.front(), "s_musicVolume");
}

// Follows one track through the ways it can fall silent. The generation in the event and the
// player's own state together decide whether an end counts: it must be that of the current start,
// and the track must be neither paused nor stopped.
TEST_F(Player, PauseResumeAndStopAreNoEndOfATrackButARealEndAdvances) {
    use_playlist({"a.mp3", "b.mp3"});
    run(play_current);
    run(toggle_pause);
    EXPECT_FALSE(driver.state.is_playing);
    // The generation is the current one, so it is the pause alone that keeps this from advancing.
    driver.deliver(events::track_ended{driver.state.music_generation});  // the watcher sees silence
    run(toggle_pause);
    EXPECT_TRUE(driver.state.is_playing);
    // No second "play" is recorded: the reported end started nothing, and resuming continues the
    // same track instead of starting it again.
    EXPECT_EQ(driver.music, (std::vector<std::string>{"play /music/a.mp3 0.5", "pause", "resume"}));

    driver.end_track();
    EXPECT_TRUE(driver.printed_line("[DEBUG] Track finished. Advancing to next track."));
    EXPECT_EQ(driver.sounding(), "/music/b.mp3");

    // An end reported for a track already replaced is not the end of the new one.
    driver.clear();
    driver.deliver(events::track_ended{driver.state.music_generation - 1});
    run(stop_playback);
    // Here the generation fits, but playback was stopped. The record below holds the stop alone,
    // so neither this end nor the outdated one started a track.
    driver.deliver(events::track_ended{driver.state.music_generation});
    EXPECT_EQ(driver.music, std::vector<std::string>{"stop"});
}

TEST_F(Player, AnEmptyPlaylistPlaysNothingAndAsksNothingButStopAndModeStillAct) {
    // With nothing to play, even the volume is not asked for.
    for (auto operation : {play_current, next_track, previous_track, toggle_pause}) run(operation);
    EXPECT_TRUE(driver.music.empty());
    EXPECT_TRUE(driver.sent.empty());
    run(stop_playback);
    run(change_mode);
    // The stop is passed on to the output although nothing was sounding.
    EXPECT_EQ(driver.music, std::vector<std::string>{"stop"});
    // The fixture starts in sequential mode, and the change leads from there to shuffle. The game
    // is told as well as the screen.
    EXPECT_EQ(driver.sent, std::vector<std::string>{"echo _musicmode shuffle"});
    EXPECT_TRUE(driver.printed_line("[DEBUG] Mode changed to: shuffle"));
    EXPECT_TRUE(driver.printed_line("[DEBUG] Failed to open playlist.txt"));  // reloaded: none there
}

TEST_F(Player, AReloadFollowsTheTrackLastStartedByStem) {
    use_playlist({"a.mp3", "b.mp3", "c.mp3"});
    driver.state.playlist_index = 1;
    run(play_current);
    // The entry for b now has another folder and another extension, and still counts as the track
    // last started.
    const playlist_file reordered{{"/music/c.mp3", "/other/b.ogg", "/music/a.mp3"}};
    driver.deliver(events::playlist_read{reordered});
    EXPECT_EQ(driver.state.playlist_index, 1u);
    // The one call is the first start: finding the track again in the new list neither restarts
    // nor stops it.
    EXPECT_EQ(driver.music.size(), 1u);  // untouched

    // Gone from the list: its first entry starts where music plays, and only there.
    driver.tracks.insert("/music/d.mp3");
    run(toggle_pause);
    // The braces make, from the outside in, the event, the playlist file and its entries. Playback
    // is paused here, so the new first entry must not start by itself.
    driver.deliver(events::playlist_read{{{"/music/d.mp3"}}});
    EXPECT_FALSE(driver.busy());
    run(toggle_pause);
    driver.deliver(events::playlist_read{{{"/music/d.mp3", "/music/a.mp3"}}});
    EXPECT_EQ(driver.state.playlist_index, 0u);
    // Music is playing and its track is not in this list, so the first entry starts without any
    // control being used.
    driver.deliver(events::playlist_read{{{"/music/a.mp3"}}});
    EXPECT_EQ(driver.sounding(), "/music/a.mp3");
}

TEST_F(Player, ATitleCanNeverRunACommand) {
    // A semicolon or a line break would end the echo and make a command of the rest: "x; quit"
    // must become "x, quit", and "\r\n" is dropped. Whole characters are judged, not bytes:
    // "\xc2\x85" is a control character and goes, while the dash "\xe2\x80\x94" stays although its
    // later bytes lie in the same range.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Intro Theme", "Intro Theme"},
        {"x; quit", "x, quit"},
        {"a\nquit", "aquit"},
        {"b\r\nbind x quit", "bbind x quit"},
        {"caf\xc3\xa9 \xc2\x85\xe2\x80\x94 ok", "caf\xc3\xa9 \xe2\x80\x94 ok"},
    };
    for (const auto& [title, safe] : cases) EXPECT_EQ(console_safe_title(title), safe);
}

// Playlists as players have them, through the real music output on SDL's silent driver: what
// cannot be played is named once with its reason, the next entry in the mode's order is tried,
// and the track sounding meanwhile is never halted by a start that fails.
enum class op { play, next, previous, end, fix_and_reload };

// Describes a whole session: the list and position at the start, the steps taken, then the track
// and the printed lines they must leave.
struct fixture_case {
    std::string description;
    std::vector<std::string> playlist;  // files in the fixture folder
    const char* mode;
    // Where the first step begins; a search from here wraps round to the entries before it.
    std::size_t index;
    std::vector<op> ops;
    std::optional<std::string> sounding;  // at the end
    std::vector<std::string> lines;       // "{name}" is the file's path; a "*" at the end, any reason

    // Lets GoogleTest name the case by its description where it would otherwise print the bytes of
    // the object.
    friend void PrintTo(const fixture_case& c, std::ostream* out) { *out << c.description; }
};

// Unlike the fixture above, this one plays real files. The driver still runs the operations and
// records the lines, while play_with hands each start to the music output, so a failure has the
// output's own reason.
class Unplayable : public testing::TestWithParam<fixture_case> {
protected:
    Unplayable() {
        test::write_ogg_tone(dir / "good1.ogg", 5.0);
        test::write_ogg_tone(dir / "good2.ogg", 5.0, 660.0);
        std::filesystem::create_directories(dir / "folder.ogg");
        dir.write("empty.ogg", "");
        dir.write("text.ogg", "#EXTM3U\nnot music at all\n");
        // Cut short after its headers: it loads, and its start fails.
        test::write_ogg_tone(dir / "whole.ogg", 10.0);
        const std::string whole = test::read_file(dir / "whole.ogg");
        // Two fifths of the bytes, multiplied before dividing so that the whole-number division
        // does not give 0.
        dir.write("truncated.ogg", whole.substr(0, whole.size() * 2 / 5));

        driver.state.current_mode = GetParam().mode;
        // Set directly in the state, which keeps the order as written in shuffle mode too.
        for (const std::string& name : GetParam().playlist) driver.state.playlist.push_back(path(name));
        driver.state.playlist_index = GetParam().index;
        // Wraps each start with a reading before and after it. A start without a generation has
        // failed, and must then leave both the sound and the generation as they were; a check at
        // the end of the test would come too late, as another entry may be playing by then.
        driver.play_with = [this](const std::string& file, double volume) -> std::optional<play_outcome> {
            const music_output::reading before = music.now();
            play_outcome outcome = music.play(file, volume);
            if (!outcome.generation) {
                const music_output::reading after = music.now();
                EXPECT_EQ(after.busy, before.busy) << "a failed start of " << file << " halted the track before";
                EXPECT_EQ(after.generation, before.generation) << file;
            }
            return outcome;
        };
    }
    std::string path(const std::string& name) const { return (dir / name).string(); }

    test::temp_dir dir;
    music_output music;
    // Last of the members, and so the first to be destroyed, while the output its callback uses
    // still exists.
    test::step_driver driver;
};

TEST_P(Unplayable, IsNamedOnceAndTheNextEntryPlays) {
    const fixture_case& c = GetParam();
    for (op o : c.ops) {
        switch (o) {
            case op::play: driver.decide(play_current); break;
            case op::next: driver.decide(next_track); break;
            case op::previous: driver.decide(previous_track); break;
            case op::end: driver.end_track(); break;
            case op::fix_and_reload:
                // The missing file is put in place and the playlist saved again.
                test::write_ogg_tone(dir / "missing.ogg", 5.0);
                // Delivers the entries unchanged. A reading of the playlist is enough to forget
                // which of them had failed.
                driver.deliver(events::playlist_read{{driver.state.playlist}});
                break;
        }
    }
    EXPECT_EQ(driver.sounding(), c.sounding ? std::optional(path(*c.sounding)) : std::nullopt);
    // Asks the output itself, so the player's belief and the real state must agree.
    EXPECT_EQ(music.now().busy, c.sounding.has_value());

    std::vector<std::string> lines;
    for (const std::string& line : driver.printed) {
        // The tables do not list lines about the mode, so these are passed over.
        if (!line.starts_with("[DEBUG] Mode")) lines.push_back(line);
    }
    // Stops the test on a different count, as the loop below indexes both lists together.
    ASSERT_EQ(lines.size(), c.lines.size()) << testing::PrintToString(lines);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string expected = c.lines[i];
        if (const auto at = expected.find('{'); at != std::string::npos) {
            const auto close = expected.find('}', at);
            // The name is taken from between the braces before the text is changed, and both
            // braces go with it: "{empty.ogg}" becomes the full path in this test's own folder.
            expected.replace(at, close - at + 1, path(expected.substr(at + 1, close - at - 1)));
        }
        if (expected.ends_with('*')) {
            expected.pop_back();
            // The longer length matters as much as the prefix: it shows that some reason follows
            // the colon.
            EXPECT_TRUE(lines[i].starts_with(expected) && lines[i].size() > expected.size()) << lines[i];
        } else {
            EXPECT_EQ(lines[i], expected);
        }
    }
}

// Titles come without folder and extension, so good1.ogg is shown as good1.
const std::string PLAYING_1 = "[DEBUG] Playing: good1 at volume 0.5";
const std::string PLAYING_2 = "[DEBUG] Playing: good2 at volume 0.5";
const std::string FINISHED = "[DEBUG] Track finished. Advancing to next track.";

// The lines give the order in which entries were tried. Next in shuffle mode fails at 1 and goes
// on to 2. In loop mode the missing entry at 0 hands over to good1, which its own end and then
// next both start again, hence three times the same line. Where all five fail, the round runs 2,
// 3, 4, 0, 1; the second control finds them all known as bad and prints just the closing line.
INSTANTIATE_TEST_SUITE_P(
    Playlists, Unplayable,
    testing::Values(
        fixture_case{"missing files",
                     {"missing1.ogg", "missing2.ogg", "good1.ogg"}, MODE_SEQUENTIAL, 0, {op::play}, "good1.ogg",
                     {"[DEBUG] Cannot play {missing1.ogg}: Track not found",
                      "[DEBUG] Cannot play {missing2.ogg}: Track not found", PLAYING_1}},
        fixture_case{"a folder", {"folder.ogg", "good1.ogg"}, MODE_SEQUENTIAL, 0, {op::play}, "good1.ogg",
                     {"[DEBUG] Cannot play {folder.ogg}: Is a directory", PLAYING_1}},
        fixture_case{"an empty file", {"empty.ogg", "good1.ogg"}, MODE_SEQUENTIAL, 0, {op::play}, "good1.ogg",
                     {"[DEBUG] Cannot play {empty.ogg}: *", PLAYING_1}},
        // The track before sounds on through the failed start, and no end of it is reported.
        fixture_case{"a truncated OGG", {"good1.ogg", "truncated.ogg", "good2.ogg"}, MODE_SEQUENTIAL, 0,
                     {op::play, op::next}, "good2.ogg",
                     {PLAYING_1, "[DEBUG] Cannot play {truncated.ogg}: *", PLAYING_2}},
        fixture_case{"a text file named ogg", {"good1.ogg", "text.ogg"}, MODE_SEQUENTIAL, 0, {op::play, op::next},
                     "good1.ogg", {PLAYING_1, "[DEBUG] Cannot play {text.ogg}: *", PLAYING_1}},
        // One round, one line, silence; the next control names nothing again.
        fixture_case{"all entries bad",
                     {"missing.ogg", "folder.ogg", "empty.ogg", "text.ogg", "truncated.ogg"}, MODE_SEQUENTIAL, 2,
                     {op::play, op::next}, std::nullopt,
                     {"[DEBUG] Cannot play {empty.ogg}: *", "[DEBUG] Cannot play {text.ogg}: *",
                      "[DEBUG] Cannot play {truncated.ogg}: *", "[DEBUG] Cannot play {missing.ogg}: Track not found",
                      "[DEBUG] Cannot play {folder.ogg}: Is a directory", "[DEBUG] No playable track in the playlist.",
                      "[DEBUG] No playable track in the playlist."}},
        fixture_case{"the end of a track before a bad entry in sequential mode",
                     {"good1.ogg", "missing.ogg", "good2.ogg"}, MODE_SEQUENTIAL, 0, {op::play, op::end}, "good2.ogg",
                     {PLAYING_1, FINISHED, "[DEBUG] Cannot play {missing.ogg}: Track not found", PLAYING_2}},
        fixture_case{"previous onto a bad entry in sequential mode",
                     {"good1.ogg", "missing.ogg", "good2.ogg"}, MODE_SEQUENTIAL, 2, {op::play, op::previous},
                     "good1.ogg", {PLAYING_2, "[DEBUG] Cannot play {missing.ogg}: Track not found", PLAYING_1}},
        fixture_case{"next onto a bad entry in shuffle mode",
                     {"good2.ogg", "text.ogg", "good1.ogg"}, MODE_SHUFFLE, 0, {op::play, op::next}, "good1.ogg",
                     {PLAYING_2, "[DEBUG] Cannot play {text.ogg}: *", PLAYING_1}},
        // The file looped goes on to the entries after it, and that one loops.
        fixture_case{"a bad entry in loop mode", {"missing.ogg", "good1.ogg"}, MODE_LOOP, 0,
                     {op::play, op::end, op::next}, "good1.ogg",
                     {"[DEBUG] Cannot play {missing.ogg}: Track not found", PLAYING_1, FINISHED, PLAYING_1,
                      PLAYING_1}},
        // Named once, passed over while the playlist stays as it is, tried again once it is saved.
        fixture_case{"a playlist edited so that a bad entry becomes good",
                     {"good1.ogg", "missing.ogg"}, MODE_SEQUENTIAL, 0,
                     {op::play, op::next, op::next, op::fix_and_reload, op::next}, "missing.ogg",
                     {PLAYING_1, "[DEBUG] Cannot play {missing.ogg}: Track not found", PLAYING_1, PLAYING_1,
                      "[DEBUG] Playing: missing at volume 0.5"}}),
    [](const testing::TestParamInfo<fixture_case>& info) { return test::case_name(info.param.description); });

TEST(MixerVolume, FractionTimes128AtMostFull) {
    // The product is cut off, not rounded: 0.999 gives 127.872 and so 127, and 0.004 gives 0.512
    // and so 0. 2.5 would be 320 and is held at 128. The last fraction overflows to infinity,
    // which has to be limited before it is turned into an int, since that conversion is undefined
    // for values an int cannot hold.
    const std::vector<std::pair<double, int>> cases = {{0.5, 64}, {1.0, 128}, {0.999, 127}, {2.5, 128}, {0.0, 0},
                                                       {0.004, 0}, {1e308 * 10, 128}};
    for (const auto& [fraction, volume] : cases) EXPECT_EQ(mixer_volume(fraction), volume) << fraction;
}

}  // namespace
}  // namespace q3al
