/*
 * Checks how the text of a playlist becomes a list of track paths. The two string helpers are
 * tried alone, on paths that need not exist; then whole playlists are written to a temporary
 * folder and read back through the fixture, which also builds the path expected for each name.
 * Reading keeps the order of the file: shuffling shows up once the result is handed to the step
 * driver as an event. Links, a relative path and a file near the size limit cover how the playlist
 * itself is found and read.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "core/playlist.h"
#include "harness/step_driver.h"
#include "harness/temp_dir.h"
#include "music/playlist_file.h"

namespace q3al {
namespace {

namespace fs = std::filesystem;
using test::temp_dir;

TEST(TrackStem, UpToTheLastDotUnlessItIsFirstOrLast) {
    // Folders are dropped before a dot is looked for, so the one in "/d.ir/file" does not count. A
    // dot that opens or closes the name marks no extension, which leaves ".mp3" and "song." whole.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/music/Intro Theme.mp3", "Intro Theme"}, {"x.y.ogg", "x.y"}, {"/a/.mp3", ".mp3"},
        {"song.", "song."},                           {"noext", "noext"}, {"/d.ir/file", "file"},
    };
    for (const auto& [path, stem] : cases) EXPECT_EQ(track_stem(path), stem) << path;
}

TEST(PlaylistEntryPath, NativeFormRelativeToTheBaseFolder) {
    // Empty and "." parts vanish: "./songs//b.mp3/" becomes songs/b.mp3 under the base. A ".."
    // stays, since taking "music/.." away as text would name another folder where music is a link.
    // "~" is an ordinary name and spaces are kept.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"songs/a.mp3", "/games/q3/arena/music/songs/a.mp3"},
        {"./songs//b.mp3/", "/games/q3/arena/music/songs/b.mp3"},
        {"../shared/c.ogg", "/games/q3/arena/music/../shared/c.ogg"},
        {"/abs//x/./y.mp3", "/abs/x/y.mp3"},
        {"~/z.mp3", "/games/q3/arena/music/~/z.mp3"},
        {".", "/games/q3/arena/music"},
        {"./a/././b/.", "/games/q3/arena/music/a/b"},
        {"/", "/"},
        {"//x//y//", "/x/y"},
        {"/./", "/"},
        {"a b/ c .mp3", "/games/q3/arena/music/a b/ c .mp3"},
    };
    for (const auto& [entry, path] : cases) EXPECT_EQ(playlist_entry_path("/games/q3/arena/music", entry), path);
}

// Reading the file: entries in file order, relative to the playlist's own folder.
class LoadPlaylist : public testing::Test {
protected:
    std::vector<std::string> load(const std::string& content) {
        const auto path = dir.write("arena/music/playlist.txt", content);
        return read_playlist_file(path.string()).entries;
    }
    static std::vector<std::string> load_playlist(const std::string& path) { return read_playlist_file(path).entries; }
    std::string music(const std::string& name) const { return (dir / "arena/music" / name).string(); }

    temp_dir dir;
};

TEST_F(LoadPlaylist, ReadsEntriesInFileOrderOutsideShuffle) {
    // A lone "\r" ends a line too, so "a#b.mp3\rsongs/a.mp3" gives two entries. A "#" starts a
    // comment after leading blanks but not inside a name, and the repeated track is kept. The last
    // literal is split because "\xbf" would otherwise take the "b" of "bom" as a further hex
    // digit.
    const auto list = load(
        "#EXTM3U\r\n#EXTINF:123,Artist - Title\r\n  songs/a.mp3  \r\n\r\n   \n# comment\n  #x\na#b.mp3\rsongs/a.mp3\n"
        "\xef\xbb\xbf" "bom.mp3");
    EXPECT_EQ(list, (std::vector<std::string>{music("songs/a.mp3"), music("a#b.mp3"), music("songs/a.mp3"),
                                              music("\xef\xbb\xbf" "bom.mp3")}));
}

TEST_F(LoadPlaylist, ShuffleKeepsEveryEntry) {
    std::string content;
    std::vector<std::string> expected;
    for (int i = 0; i < 50; ++i) {
        content += "t" + std::to_string(i) + ".ogg\n";
        expected.push_back(music("t" + std::to_string(i) + ".ogg"));
    }
    test::step_driver driver;  // in "shuffle" mode, as the launcher starts
    const auto path = dir.write("arena/music/playlist.txt", content);
    driver.deliver(events::playlist_read{read_playlist_file(path.string())});
    auto list = driver.state.playlist;
    EXPECT_NE(list, expected);  // 1 in 50! to fail by chance
    // With both lists sorted, a lost, doubled or altered entry still shows, whatever the shuffled
    // order was.
    std::sort(list.begin(), list.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(list, expected);
}

TEST_F(LoadPlaylist, ALoopOfLinksFailsWithoutHanging) {
    fs::create_symlink(dir / "loop-a", dir / "loop-b");
    fs::create_symlink(dir / "loop-b", dir / "loop-a");
    const playlist_file file = read_playlist_file((dir / "loop-a").string());
    ASSERT_TRUE(file.failure);
    // A loop has to be told apart from a playlist that is simply absent.
    EXPECT_FALSE(file.failure->missing);
}

TEST_F(LoadPlaylist, EntriesAreRelativeToTheLinkTargetsFolderNotTheWorkingFolder) {
    const auto real = dir.write("real/lists/playlist.txt", "songs/a.mp3\n../up.mp3\n");
    fs::create_directories(dir / "game/arena/music");
    fs::create_symlink(real, dir / "game/arena/music/playlist.txt");
    fs::create_symlink(dir / "game", dir / "game-link");
    // The working folder belongs to the whole process, so it is put back before anything is
    // checked.
    const fs::path previous = fs::current_path();
    fs::current_path(dir / "game");
    const auto list = load_playlist("./arena/music/playlist.txt");
    fs::current_path(previous);
    // Made canonical because the temporary folder may itself be reached through a link.
    const std::string base = fs::canonical(dir / "real/lists").string();
    EXPECT_EQ(list, (std::vector<std::string>{base + "/songs/a.mp3", base + "/../up.mp3"}));
}

// Up to 1 MiB is read (about seventy thousand entries).
TEST_F(LoadPlaylist, SeventyThousandEntries) {
    std::string content;
    for (int i = 0; i < 70000; ++i) content += "track" + std::to_string(i) + ".mp3\n";
    // Each line has 10 characters besides its digits: 700,000 + 338,890 = 1,038,890 bytes, just
    // under the 1,048,576 allowed.
    ASSERT_LE(content.size(), std::size_t{1} << 20);
    const auto list = load(content);
    ASSERT_EQ(list.size(), 70000u);
    EXPECT_EQ(list.back(), music("track69999.mp3"));
}

}  // namespace
}  // namespace q3al
