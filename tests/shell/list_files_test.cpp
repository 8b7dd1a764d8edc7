/*
 * Puts text or an odd kind of directory entry where a list should be, reads it back, and compares
 * the names and the notes that result. One plain test covers trimming, case and duplicates; a
 * table of cases covers encodings, size and entries that are no regular file. Each table case sets
 * up one path and reads it twice, once as a map name list and once as a playlist that goes through
 * the step driver as an event. The expected notes are stored once with a placeholder, which is
 * filled in for each kind of list.
 */
#include "music/playlist_file.h"
#include "shell/list_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "core/map_lists.h"
#include "core/playlist.h"
#include "harness/non_regular_files.h"
#include "harness/step_driver.h"
#include "harness/temp_dir.h"
#include "support/files.h"

namespace q3al {
namespace {

using test::temp_dir;

class MapLists : public testing::Test {
protected:
    std::string write(const std::string& content) { return dir.write("list.txt", content).string(); }
    temp_dir dir;
};

// The two spellings RA3MAP1 and Ra3Map1 fold to one entry, and the empty line leaves none. The
// lone CR after the hash line ends it just as LF would. Lower-casing reaches beyond ASCII: the
// bytes C3 84 come back as C3 A4. A byte-order mark in front of a later line stays part of that
// name, since it is dropped at the start of the file alone.
TEST_F(MapLists, NamesAreTrimmedLowerCasedAndHaveNoCommentSyntax) {
    const auto path = write("  RA3MAP1  \r\n\n# not a comment\rRa3Map1\n\xc3\x84rena\n\xef\xbb\xbf" "x\n");
    const std::set<std::string> expected{"ra3map1", "# not a comment", "\xc3\xa4rena", "\xef\xbb\xbf" "x"};
    EXPECT_EQ(read_name_list(path).names, expected);
}

#if defined(_WIN32)
// A constant rather than conditional code around the cases, so both sides of the check in
// make_list are compiled on every platform.
constexpr bool WINDOWS = true;
#else
constexpr bool WINDOWS = false;
#endif

// The three lists read the way editors save them: a byte-order mark and CR LF are nothing, a line
// in another encoding costs that line alone, a missing map list says nothing, and a list that is
// there but cannot be read is named with the system's reason.
enum class list_setup { content, missing, folder, through_a_file, dangling_link, fifo, device, socket };

// One row of the table. The content is written for list_setup::content alone; the other setups
// ignore it. The names serve both readers, so the rows spell their text in lower case already and
// the playlist can be compared with the same names.
struct encoding_case {
    std::string description;
    list_setup setup;
    std::string content;
    std::vector<std::string> names;  // lower case, in file order
    std::vector<std::string> notes;  // "%" is the list's name

    // GoogleTest finds this by argument-dependent lookup and prints the description in place of a
    // dump of the struct's bytes.
    friend void PrintTo(const encoding_case& c, std::ostream* out) { *out << c.description; }
};

// A text as Notepad saves it as "Unicode" (little endian) or "Unicode big endian": UTF-16 behind
// its byte-order mark.
std::string utf16(const std::u16string& text, bool big_endian) {
    std::string bytes = big_endian ? "\xfe\xff" : "\xff\xfe";
    // Goes by 16-bit units, not characters, and checks nothing: U+1F3B5 goes out as the pair D83C
    // DFB5, and a lone D800 goes out as it is, which the broken-line row depends on. For U+00E9
    // the bytes are E9 00 in little endian and 00 E9 in big endian.
    for (const char16_t unit : text) {
        const char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
        bytes += big_endian ? high : low;
        bytes += big_endian ? low : high;
    }
    return bytes;
}

class ListEncodings : public testing::TestWithParam<encoding_case> {
  protected:
    // Creates what the row asks for and returns its path. An empty string means the platform
    // cannot make it, and the test then skips.
    std::string make_list() {
        const encoding_case& c = GetParam();
        // Windows finds no file behind a path through a file, and links need rights there.
        if (WINDOWS && c.setup != list_setup::content && c.setup != list_setup::missing &&
            c.setup != list_setup::folder)
            return {};
        switch (c.setup) {
            case list_setup::content:
                return write(c.content);
            case list_setup::missing:
                return (dir / "list.txt").string();
            case list_setup::folder:
                std::filesystem::create_directories(dir / "list.txt");
                return (dir / "list.txt").string();
            case list_setup::through_a_file:
                // Makes list.txt a regular file, so that the path below uses it as if it were a
                // folder.
                write("x");
                return (dir / "list.txt/list.txt").string();
            case list_setup::dangling_link:
                // The target is never created. The link itself exists, so this differs from the
                // missing case: opening it fails with the same system reason, but here a note is
                // expected.
                std::filesystem::create_symlink(dir / "gone.txt", dir / "list.txt");
                return (dir / "list.txt").string();
            // Each would hold a plain open or read for good: a FIFO without a writer, a device
            // without an end.
            case list_setup::fifo:
                test::make_fifo(dir / "list.txt");
                return (dir / "list.txt").string();
            case list_setup::device:
                std::filesystem::create_symlink("/dev/zero", dir / "list.txt");
                return (dir / "list.txt").string();
            case list_setup::socket:
                // Kept in the fixture so that the socket outlives this function and is still there
                // when the test reads the path.
                socket_.emplace(dir / "list.txt");
                return (dir / "list.txt").string();
        }
        return {};
    }
    std::string write(const std::string& content) {
        return dir.write("list.txt", content).string();
    }
    static std::vector<std::string> notes_for(const std::string& name) {
        std::vector<std::string> notes;
        for (std::string note : GetParam().notes)
            notes.push_back(note.replace(note.find('%'), 1, name));
        return notes;
    }

    // Declared before the socket, so it is destroyed after it.
    test::temp_dir dir;
    std::optional<test::bound_socket> socket_;
};

TEST_P(ListEncodings, ReadAsEditorsSaveThem) {
    const encoding_case& c = GetParam();
    const std::string path = make_list();
    if (path.empty()) GTEST_SKIP() << "a POSIX file system only";

    const name_list_file list = read_name_list(path);
    EXPECT_EQ(list.names, std::set<std::string>(c.names.begin(), c.names.end()));
    // The file on disk is list.txt in each case, yet the notes must carry the name that belongs to
    // the kind of list, not the name in the path.
    EXPECT_EQ(name_list_notes(list_kind::map_overrides, list), notes_for("ra3_maps.txt"));
    EXPECT_EQ(name_list_notes(list_kind::arena_blacklist, list), notes_for("arena0_bl.txt"));

    // The playlist, taken in as the launcher takes it; only its absence is news.
    test::step_driver driver;
    driver.state.current_mode = play_mode::sequential;
    driver.deliver(events::playlist_read{read_playlist_file(path)});
    std::vector<std::string> entries;
    // Playlist entries are expected as full paths below the list's own folder, in file order. The
    // folder is made canonical first, because a temporary directory may itself be reached through
    // a link.
    for (const std::string& name : c.names)
        entries.push_back(utf8_text(std::filesystem::canonical(dir.path()) / utf8_path(name)));
    EXPECT_EQ(driver.state.playlist, entries);
    std::vector<std::string> notes = notes_for("playlist.txt");
    // The table has no notes for a missing file, as the two map lists stay silent about it. The
    // playlist's line is therefore added here.
    if (c.setup == list_setup::missing)
        notes.insert(notes.begin(), "[DEBUG] Failed to open playlist.txt");
    // Compares the whole output in order, so an extra line fails the case as surely as a lost one.
    EXPECT_EQ(driver.printed, notes);
}

INSTANTIATE_TEST_SUITE_P(
    Lists, ListEncodings,
    testing::Values(encoding_case{"a byte order mark",
                                  list_setup::content,
                                  "\xef\xbb\xbf"
                                  "ra3map1\nra3map2\n",
                                  {"ra3map1", "ra3map2"},
                                  {}},
                    encoding_case{"CR LF, LF and CR alike",
                                  list_setup::content,
                                  "ra3map1\r\nra3map2\nra3map3\r\n\r\nra3map4\r",
                                  {"ra3map1", "ra3map2", "ra3map3", "ra3map4"},
                                  {}},
                    encoding_case{"a Latin 1 line",
                                  list_setup::content,
                                  "ra3map1\r\ncaf\xe9 arena\r\nra3map2\r\n",
                                  {"ra3map1", "ra3map2"},
                                  {"[DEBUG] Skipped line 2 of %: not UTF-8"}},
                    encoding_case{"UTF-16 little endian",
                                  list_setup::content,
                                  utf16(u"ra3map1\r\ncaf\u00e9\r\n\U0001F3B5\r\n", false),
                                  {"ra3map1", "caf\xc3\xa9", "\xf0\x9f\x8e\xb5"},
                                  {}},
                    encoding_case{"UTF-16 big endian",
                                  list_setup::content,
                                  utf16(u"ra3map1\ncaf\u00e9\rra3map2", true),
                                  {"ra3map1", "caf\xc3\xa9", "ra3map2"},
                                  {}},
                    encoding_case{"UTF-16 with a broken line and a byte without its pair",
                                  list_setup::content,
                                  utf16(u"ra3map1\n\xd800x\nra3map2\n", false) + "z",
                                  {"ra3map1", "ra3map2"},
                                  {"[DEBUG] Skipped line 2 of %: not UTF-8",
                                   "[DEBUG] Skipped line 4 of %: not UTF-8"}},
                    encoding_case{"NUL bytes without a UTF-16 mark",
                                  list_setup::content,
                                  std::string("r\0a\0x\0\n\0", 8),
                                  {},
                                  {"[DEBUG] Failed to open %: not a text file"}},
                    encoding_case{"an empty file", list_setup::content, "", {}, {}},
                    encoding_case{"a missing file", list_setup::missing, "", {}, {}},
                    encoding_case{"a folder in the files place",
                                  list_setup::folder,
                                  "",
                                  {},
                                  {"[DEBUG] Failed to open %: not a regular file"}},
                    encoding_case{"a FIFO", list_setup::fifo, "", {}, {"[DEBUG] Failed to open %: not a regular file"}},
                    encoding_case{"a link to a device",
                                  list_setup::device,
                                  "",
                                  {},
                                  {"[DEBUG] Failed to open %: not a regular file"}},
                    encoding_case{"a socket", list_setup::socket, "", {}, {"[DEBUG] Failed to open %: not a regular file"}},
                    encoding_case{"a list of 1 MiB",
                                  list_setup::content,
                                  "ra3map1\n" + std::string((1 << 20) - 8, ' '),
                                  {"ra3map1"},
                                  {}},
                    encoding_case{"a list larger than 1 MiB",
                                  list_setup::content,
                                  "ra3map1\n" + std::string((1 << 20) - 7, ' '),
                                  {},
                                  {"[DEBUG] Failed to open %: larger than 1 MiB"}},
                    encoding_case{"a path through a file",
                                  list_setup::through_a_file,
                                  "",
                                  {},
                                  {"[DEBUG] Failed to open %: Not a directory"}},
                    encoding_case{"a link to a file that is gone",
                                  list_setup::dangling_link,
                                  "",
                                  {},
                                  {"[DEBUG] Failed to open %: No such file or directory"}}),
    [](const testing::TestParamInfo<encoding_case>& info) {
        // GoogleTest needs names that are unique within the suite and free of spaces, so
        // descriptions must still differ after this conversion.
        return test::case_name(info.param.description);
    });

}  // namespace
}  // namespace q3al
