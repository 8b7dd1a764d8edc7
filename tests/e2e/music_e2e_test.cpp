// The music as players have it, with the real launcher, the simulated engine and SDL's silent
// driver: files that cannot be played are named, each once, and a good one plays.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "harness/launcher_session.h"
#include "harness/non_regular_files.h"
#include "harness/temp_dir.h"
#include "harness/tones.h"
#include "harness/wait.h"

namespace q3al {
namespace {

using test::game_folder;
using test::launcher_session;

TEST(Music, APlaylistOfMissingTruncatedAndGoodFilesPlaysTheGoodOneAndNamesTheOthers) {
    game_folder folder;
    const auto music = folder.dir() / "arena/music";
    test::write_ogg_tone(music / "good.ogg", 0.5);
    test::write_ogg_tone(music / "whole.ogg", 10.0);
    const std::string whole = test::read_file(music / "whole.ogg");
    folder.dir().write("arena/music/truncated.ogg",
                       whole.substr(0, whole.size() * 2 / 5));  // headers only
    folder.dir().write("arena/music/playlist.txt", "missing.ogg\r\ntruncated.ogg\r\ngood.ogg\r\n");
    folder.control("ui");
    launcher_session launcher(folder, {"+set", "fs_game", "arena", "--debug"});

    // Whatever the shuffle's order, the short good track ends and the round after it reaches the
    // other two; from then on they are passed over without a word.
    EXPECT_TRUE(launcher.wait_for_output("/missing.ogg: Track not found\r\n", 30.0));
    EXPECT_TRUE(launcher.wait_for_output("/truncated.ogg: no sound in the file", 30.0));
    EXPECT_TRUE(launcher.wait_for_output("[DEBUG] Playing: good at volume", 30.0));
    const int rounds = launcher.count_output("[DEBUG] Playing: good at volume");
    EXPECT_TRUE(test::wait_until(
        [&] { return launcher.count_output("[DEBUG] Playing: good at volume") >= rounds + 2; },
        30.0));
    EXPECT_EQ(launcher.count_output("[DEBUG] Cannot play "), 2);
    EXPECT_EQ(launcher.count_output("[DEBUG] No playable track"), 0);
    // Only a track that sounded ends: a failed start is no end of one.
    const std::string output = launcher.output();
    EXPECT_LT(output.find("[DEBUG] Playing: good"), output.find("[DEBUG] Track finished."));
    EXPECT_LE(launcher.count_output("[DEBUG] Track finished."),
              launcher.count_output("[DEBUG] Playing: good"));

    launcher.interrupt();
    EXPECT_EQ(launcher.wait_exit(), 0);
}

// A FIFO and a link to /dev/zero named as a module in the playlist, and a FIFO in the blacklist's
// place: each is named as no regular file, the good track plays, arena maps are still followed,
// and Ctrl+C ends the launcher.
TEST(Music, FilesThatWouldBlockAreNamedAndTheLauncherGoesOn) {
    game_folder folder;
    const auto music = folder.dir() / "arena/music";
    test::write_ogg_tone(music / "good.ogg", 1.0);  // whatever the shuffle's order, a round comes soon
    test::make_fifo(music / "fifo.ogg");
    std::filesystem::create_symlink("/dev/zero", music / "x.mod");
    test::make_fifo(music / "arena0_bl.txt");
    folder.dir().write("arena/music/playlist.txt", "fifo.ogg\nx.mod\ngood.ogg\n");
    folder.control("ui");
    launcher_session launcher(folder, {"+set", "fs_game", "arena", "--debug"});

    EXPECT_TRUE(launcher.wait_for_output("/fifo.ogg: not a regular file", 30.0));
    EXPECT_TRUE(launcher.wait_for_output("/x.mod: not a regular file", 30.0));
    EXPECT_TRUE(launcher.wait_for_output("[DEBUG] Playing: good at volume", 30.0));
    folder.control("map ra3map1 Cold War");
    EXPECT_TRUE(launcher.wait_for_output("[DEBUG] Failed to open arena0_bl.txt: not a regular file", 30.0));
    EXPECT_TRUE(launcher.wait_for_output("[DEBUG] RA3 map detected. Advancing track.", 30.0));

    launcher.interrupt();
    EXPECT_EQ(launcher.wait_exit(), 0);
}

// Notepad's "Unicode": UTF-16 little endian behind its byte-order mark (ASCII text only here).
std::string notepad_unicode(const std::string& ascii) {
    std::string bytes = "\xff\xfe";
    for (const char c : ascii) {
        bytes += c;
        bytes += '\0';
    }
    return bytes;
}

TEST(Music, AMissingEntryThatAppearsWhileTheLauncherRunsPlaysAtTheNextKey) {
    game_folder folder;
    const auto music = folder.dir() / "arena/music";
    // Saved by Notepad as "Unicode", with a name that would drive a terminal.
    folder.dir().write("arena/music/playlist.txt",
                       notepad_unicode("\x1b[31mred.wav\r\nlater.wav\r\n"));
    folder.control("ui");
    launcher_session launcher(folder, {"+set", "fs_game", "arena"});
    ASSERT_TRUE(launcher.wait_for_output("[DEBUG] No playable track in the playlist.", 30.0));
    EXPECT_EQ(launcher.count_output("/later.wav: Track not found\r\n"), 1);
    EXPECT_EQ(launcher.count_output("/\\x1B[31mred.wav: Track not found\r\n"), 1);

    // Put in place as a file manager does: written elsewhere, then moved in.
    test::write_wav_tone(folder.dir() / "later.wav", 30.0);
    std::filesystem::rename(folder.dir() / "later.wav", music / "later.wav");
    // The next key is the next play decision; the watcher looks at the folder once a second, so
    // the key is pressed again until it has.
    EXPECT_TRUE(test::wait_until(
        [&] {
            folder.control("print ]\\\\nexttrack");
            return launcher.wait_for_output("[DEBUG] Playing: later at volume", 1.5);
        },
        20.0));
    const std::string output = launcher.output();
    EXPECT_EQ(output.find('\x1b'), std::string::npos);
    EXPECT_EQ(output.find('\0'), std::string::npos);

    launcher.interrupt();
    EXPECT_EQ(launcher.wait_exit(), 0);
}

}  // namespace
}  // namespace q3al
