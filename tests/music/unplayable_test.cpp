// Playlists as players have them, through the real music output on SDL's silent driver: what
// cannot be played is named once with its reason, the next entry in the mode's order is tried,
// and the track sounding meanwhile is never halted by a start that fails.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/player.h"
#include "harness/non_regular_files.h"
#include "harness/step_driver.h"
#include "harness/temp_dir.h"
#include "harness/tones.h"
#include "music/music_output.h"

namespace q3al {
namespace {

// The steps a case can take, run in the order its list gives. The first three reach the player as
// a desktop control or a console line, the fourth ends the track that sounds, and the last repairs
// missing.ogg and delivers the playlist again.
enum class op { play, next, previous, end, fix_and_reload };

// One row of the table below: the playlist and position to start from, the steps, and what must
// sound and have been printed once they are done.
struct fixture_case {
    std::string description;
    std::vector<std::string> playlist;  // files in the fixture folder
    play_mode mode;
    // The entry selected before the first step. It need not be 0: the case with all entries bad
    // starts at 2, so that the search has to wrap round the end of the list.
    std::size_t index;
    std::vector<op> ops;
    // Empty means silence, which is then checked on the music output as well.
    std::optional<std::string> sounding;  // at the end
    std::vector<std::string> lines;  // "{name}" is the file's path; a "*" at the end, any reason

    // GoogleTest finds this by argument-dependent lookup and shows the description when a case
    // fails; without it the value would be printed as raw bytes.
    friend void PrintTo(const fixture_case& c, std::ostream* out) { *out << c.description; }
};

// Joins the real music output to the step driver, so that the player's decisions meet real files
// and real failures. Each case gets a new folder with the whole set of good and bad files,
// whichever of them its playlist names. The names starting with "missing" are left out on purpose.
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
        // The product is taken first, from left to right; 2 / 5 on its own would be 0 in whole
        // numbers and leave an empty file, which is another case.
        dir.write("truncated.ogg", whole.substr(0, whole.size() * 2 / 5));
        // In a file's place, what a plain open or a decoder that reads a file whole would wait on
        // for good, or read without end.
        test::make_fifo(dir / "fifo.ogg");
        std::filesystem::create_symlink("/dev/zero", dir / "x.mod");
        socket_.emplace(dir / "socket.ogg");
        // A module above 64 MiB, sparse: it takes no room on the disk.
        std::filesystem::resize_file(dir.write("big.mod", "Extended Module: "), (std::uintmax_t{64} << 20) + 1);

        driver.state.current_mode = GetParam().mode;
        driver.state.mod = game_mod::arena;  // in the menus: the keys and the desktop act
        // Put straight into the state, not delivered as a playlist that was read, so the order
        // stays as written even in shuffle mode and the expected lines can be fixed.
        for (const std::string& name : GetParam().playlist)
            driver.state.playlist.push_back(path(name));
        driver.state.playlist_index = GetParam().index;
        // Each start the player decides on goes through here to the real output. The readings
        // around it show whether a start that failed disturbed what was there: busy and the
        // generation must both be as before. The checks sit here because by the end of the test
        // the next entry has usually started and would hide a halt.
        driver.play_with = [this](const std::string& file,
                                  double volume) -> std::optional<play_outcome> {
            // Has to be read before play(), as a start that succeeds replaces the track.
            const music_output::reading before = music.now();
            play_outcome outcome = music.play(file, volume);
            if (!outcome.generation) {
                const music_output::reading after = music.now();
                EXPECT_EQ(after.busy, before.busy)
                    << "a failed start of " << file << " halted the track before";
                // The generation tells one start from another, so an unchanged one means that the
                // player still holds the right number for the track that sounds.
                EXPECT_EQ(after.generation, before.generation) << file;
            }
            return outcome;
        };
    }
    std::string path(const std::string& name) const { return (dir / name).string(); }

    test::temp_dir dir;
    // Optional because its path is given in the constructor's body; as a member it keeps the
    // socket in place for the whole test. It is declared after dir and so destroyed before it.
    std::optional<test::bound_socket> socket_;
    music_output music;
    // Declared last, so it is destroyed first: its play_with refers to music and to the fixture.
    test::step_driver driver;
};

TEST_P(Unplayable, IsNamedOnceAndTheNextEntryPlays) {
    const fixture_case& c = GetParam();
    for (op o : c.ops) {
        switch (o) {
            case op::play:
                driver.deliver(events::media_control{media_command::play});
                break;
            case op::next:
                // The doubled backslash is one character in the string: the line delivered is a
                // bracket, a backslash and the command's name.
                driver.line("]\\nexttrack");
                break;
            case op::previous:
                driver.line("]\\prevtrack");
                break;
            case op::end:
                driver.end_track();
                break;
            case op::fix_and_reload:
                // The missing file is put in place and the playlist saved again.
                test::write_ogg_tone(dir / "missing.ogg", 5.0);
                // The entries are the same as before, so it is the new reading, not a different
                // list, that makes the player try the bad entry again.
                driver.deliver(events::playlist_read{test::whole_playlist(driver.state.playlist)});
                break;
        }
    }
    // The driver's account of the track is compared first, then the output itself is asked, so a
    // player that believes in a track the mixer is not playing fails here.
    EXPECT_EQ(driver.sounding(), c.sounding ? std::optional(path(*c.sounding)) : std::nullopt);
    EXPECT_EQ(music.now().busy, c.sounding.has_value());

    std::vector<std::string> lines;
    for (const std::string& line : driver.printed) {
        // Lines about the mode are left out, since the tables list just what concerns tracks.
        if (!line.starts_with("[DEBUG] Mode")) lines.push_back(line);
    }
    // Fatal, because the loop below uses one index for both lists.
    ASSERT_EQ(lines.size(), c.lines.size()) << testing::PrintToString(lines);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string expected = c.lines[i];
        // The folder differs for each test, so the table names files in braces. In "[DEBUG] Cannot
        // play {missing1.ogg}: Track not found" the braces are at 20 and 33: the 12 characters
        // between them are the name, and 14 are replaced by its full path. One pair per line is
        // handled.
        if (const auto at = expected.find('{'); at != std::string::npos) {
            const auto close = expected.find('}', at);
            expected.replace(at, close - at + 1, path(expected.substr(at + 1, close - at - 1)));
        }
        // Used where the reason is the decoder's own text. The star is dropped and the rest must
        // be a prefix of a longer line, so a line that stops after the colon with no reason fails.
        if (expected.ends_with('*')) {
            expected.pop_back();
            EXPECT_TRUE(lines[i].starts_with(expected) && lines[i].size() > expected.size())
                << lines[i];
        } else {
            EXPECT_EQ(lines[i], expected);
        }
    }
}

// The title is the file's stem, and 0.5 is the volume the player has in these tests.
const std::string PLAYING_1 = "[DEBUG] Playing: good1 at volume 0.5";
const std::string PLAYING_2 = "[DEBUG] Playing: good2 at volume 0.5";
const std::string FINISHED = "[DEBUG] Track finished. Advancing to next track.";

// A bad entry sends the search on in the direction of the control. Previous from index 2 fails at
// 1 and plays 0. With all five bad and a start at 2, the order named is 2, 3, 4, 0, 1, and then
// the search ends. With good1 and text.ogg, next fails at 1 and wraps to 0, so good1 is started
// again and announced twice. In the edited playlist the second next passes over the known bad
// entry without a line, and the reload itself prints none.
INSTANTIATE_TEST_SUITE_P(
    Playlists, Unplayable,
    testing::Values(
        fixture_case{"missing files",
                     {"missing1.ogg", "missing2.ogg", "good1.ogg"},
                     play_mode::sequential,
                     0,
                     {op::play},
                     "good1.ogg",
                     {"[DEBUG] Cannot play {missing1.ogg}: Track not found",
                      "[DEBUG] Cannot play {missing2.ogg}: Track not found", PLAYING_1}},
        fixture_case{"a folder",
                     {"folder.ogg", "good1.ogg"},
                     play_mode::sequential,
                     0,
                     {op::play},
                     "good1.ogg",
                     {"[DEBUG] Cannot play {folder.ogg}: not a regular file", PLAYING_1}},
        fixture_case{"a FIFO, a socket and a link to a device named as a module",
                     {"fifo.ogg", "socket.ogg", "x.mod", "good1.ogg"},
                     play_mode::sequential,
                     0,
                     {op::play},
                     "good1.ogg",
                     {"[DEBUG] Cannot play {fifo.ogg}: not a regular file",
                      "[DEBUG] Cannot play {socket.ogg}: not a regular file",
                      "[DEBUG] Cannot play {x.mod}: not a regular file", PLAYING_1}},
        fixture_case{"a module larger than 64 MiB",
                     {"good1.ogg", "big.mod", "good2.ogg"},
                     play_mode::sequential,
                     0,
                     {op::play, op::next},
                     "good2.ogg",
                     {PLAYING_1,
                      "[DEBUG] Cannot play {big.mod}: larger than 64 MiB (a module or MIDI file is read whole)",
                      PLAYING_2}},
        fixture_case{"an empty file",
                     {"empty.ogg", "good1.ogg"},
                     play_mode::sequential,
                     0,
                     {op::play},
                     "good1.ogg",
                     {"[DEBUG] Cannot play {empty.ogg}: *", PLAYING_1}},
        // The track before sounds on through the failed start, and no end of it is reported.
        fixture_case{"a truncated OGG",
                     {"good1.ogg", "truncated.ogg", "good2.ogg"},
                     play_mode::sequential,
                     0,
                     {op::play, op::next},
                     "good2.ogg",
                     {PLAYING_1, "[DEBUG] Cannot play {truncated.ogg}: *", PLAYING_2}},
        fixture_case{"a text file named ogg",
                     {"good1.ogg", "text.ogg"},
                     play_mode::sequential,
                     0,
                     {op::play, op::next},
                     "good1.ogg",
                     {PLAYING_1, "[DEBUG] Cannot play {text.ogg}: *", PLAYING_1}},
        // One round, one line, silence; the next control names nothing again.
        fixture_case{"all entries bad",
                     {"missing.ogg", "folder.ogg", "empty.ogg", "text.ogg", "truncated.ogg"},
                     play_mode::sequential,
                     2,
                     {op::play, op::next},
                     std::nullopt,
                     {"[DEBUG] Cannot play {empty.ogg}: *", "[DEBUG] Cannot play {text.ogg}: *",
                      "[DEBUG] Cannot play {truncated.ogg}: *",
                      "[DEBUG] Cannot play {missing.ogg}: Track not found",
                      "[DEBUG] Cannot play {folder.ogg}: not a regular file",
                      "[DEBUG] No playable track in the playlist.",
                      "[DEBUG] No playable track in the playlist."}},
        fixture_case{
            "the end of a track before a bad entry in sequential mode",
            {"good1.ogg", "missing.ogg", "good2.ogg"},
            play_mode::sequential,
            0,
            {op::play, op::end},
            "good2.ogg",
            {PLAYING_1, FINISHED, "[DEBUG] Cannot play {missing.ogg}: Track not found", PLAYING_2}},
        fixture_case{"previous onto a bad entry in sequential mode",
                     {"good1.ogg", "missing.ogg", "good2.ogg"},
                     play_mode::sequential,
                     2,
                     {op::play, op::previous},
                     "good1.ogg",
                     {PLAYING_2, "[DEBUG] Cannot play {missing.ogg}: Track not found", PLAYING_1}},
        fixture_case{"next onto a bad entry in shuffle mode",
                     {"good2.ogg", "text.ogg", "good1.ogg"},
                     play_mode::shuffle,
                     0,
                     {op::play, op::next},
                     "good1.ogg",
                     {PLAYING_2, "[DEBUG] Cannot play {text.ogg}: *", PLAYING_1}},
        // The file looped goes on to the entries after it, and that one loops.
        fixture_case{"a bad entry in loop mode",
                     {"missing.ogg", "good1.ogg"},
                     play_mode::loop,
                     0,
                     {op::play, op::end, op::next},
                     "good1.ogg",
                     {"[DEBUG] Cannot play {missing.ogg}: Track not found", PLAYING_1, FINISHED,
                      PLAYING_1, PLAYING_1}},
        // Named once, passed over while the playlist stays as it is, tried again once it is saved.
        fixture_case{"a playlist edited so that a bad entry becomes good",
                     {"good1.ogg", "missing.ogg"},
                     play_mode::sequential,
                     0,
                     {op::play, op::next, op::next, op::fix_and_reload, op::next},
                     "missing.ogg",
                     {PLAYING_1, "[DEBUG] Cannot play {missing.ogg}: Track not found", PLAYING_1,
                      PLAYING_1, "[DEBUG] Playing: missing at volume 0.5"}}),
    [](const testing::TestParamInfo<fixture_case>& info) {
        // A test name may hold only letters, digits and underscores, and the descriptions have
        // spaces.
        return test::case_name(info.param.description);
    });

}  // namespace
}  // namespace q3al
