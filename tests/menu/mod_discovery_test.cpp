/*
 * Checks how mod folders are found in a game folder and described for the menu. Colour codes are
 * stripped from plain strings first; the search itself is driven by a table, where each row lists
 * the files to create in a temporary folder and the entries that must come back. An entry is a
 * folder name, a line feed and a description. The fixed baseq3 entry must come first, and the
 * others are sorted before they are compared, so their order does not matter.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "harness/temp_dir.h"
#include "menu/mod_discovery.h"

namespace q3al {
namespace {

namespace fs = std::filesystem;
using test::temp_dir;

// Pairs are taken from left to right, and what a removal leaves is not scanned again. In "^^1" the
// two carets form the pair and "1" stays; in "^^^" the third caret has nothing after it and stays.
TEST(StripQuakeColors, RemovesEachCaretPair) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"^1Rocket ^7Arena 3", "Rocket Arena 3"}, {"^^1", "1"}, {"^^^", "^"}, {"end^", "end^"},
        {"^\xc3\xa9x", "x"},  // the character after the caret, however long its UTF-8 form
        {"a^\nb", "a^\nb"},   // a line feed is never part of a pair
        {"Rocket ^7", "Rocket "}, {"", ""},
    };
    for (const auto& [text, plain] : cases) EXPECT_EQ(_strip_quake_colors(text), plain) << text;
}

// A game folder is described as "path:content" lines; a path ending in "/" is a folder, "->"
// makes a symbolic link.
struct layout_case {
    std::string name;
    std::vector<std::string> files;
    std::vector<std::string> expected;  // after the fixed first entry, in any order
};

class FindPk3Subfolders : public testing::TestWithParam<layout_case> {};

TEST_P(FindPk3Subfolders, ListsModFoldersWithTheirDescriptions) {
    temp_dir game;
    for (const std::string& file : GetParam().files) {
        // The arrow is looked for first, so a link is never taken for a folder or a file with
        // content. "linked->store/real" makes "linked" point to "store/real" in the same game
        // folder.
        const auto arrow = file.find("->");
        if (arrow != std::string::npos) {
            std::error_code error;
            // The target need not exist, which is how the dangling and looping links are made. The
            // link's own folder must, so rows list "filelink/" before the link inside it.
            fs::create_symlink(game / file.substr(arrow + 2), game / file.substr(0, arrow), error);
            // Windows grants symbolic links only to administrators and developer mode.
            if (error) GTEST_SKIP() << "symbolic links cannot be made here: " << error.message();
        } else if (file.back() == '/') {
            fs::create_directories(game / file);
        } else {
            // Only the first colon splits the line, so the content may hold more of them. Without
            // a colon the file is empty.
            const auto colon = file.find(':');
            game.write(file.substr(0, colon), colon == std::string::npos ? "" : file.substr(colon + 1));
        }
    }
    auto entries = find_pk3_subfolders(game.str());
    // Stops the test here on an empty list, since front() and erase() below need at least one
    // entry.
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries.front(), "baseq3\nQuake III Arena");
    entries.erase(entries.begin());
    auto expected = GetParam().expected;
    std::sort(entries.begin(), entries.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(entries, expected);
}

// Rows worth tracing: "  Rocket ^7  " gives "Rocket " because outer blanks are trimmed before the
// colours go, so the blank before "^7" survives. A description of "^7" alone ends up empty and
// gets the default text, but a lone byte order mark counts as text. ".x.pk3" is a package, ".pk3"
// is not. Literals such as "\xbc" "che" are split because a hex escape would otherwise swallow the
// letters after it that are hex digits too.
INSTANTIATE_TEST_SUITE_P(
    Layouts, FindPk3Subfolders,
    testing::Values(
        layout_case{"Empty", {}, {}},
        layout_case{"BaseQ3NeverListed", {"BaseQ3/pak0.pk3", "baseq3/pak1.pk3"}, {}},
        layout_case{"Described", {"arena/a.pk3", "arena/description.txt:^1Rocket ^7Arena 3\nmore"},
                    {"arena\nRocket Arena 3"}},
        layout_case{"Undescribed", {"cpma/z-cpma.PK3"}, {"cpma\nNo description available"}},
        layout_case{"MissionPack", {"MissionPack/pak0.PK3", "MissionPack/description.txt:Other"},
                    {"MissionPack\nQuake III Team Arena"}},
        layout_case{"PackagesOnlyDeeper", {"deep/maps/x.pk3", "dirpk3/maps.pk3/"}, {}},
        layout_case{"NamesOfPackages", {"a/.x.pk3", "b/a.b.pk3", "c/.pk3", "d/x.pk3.txt"},
                    {"a\nNo description available", "b\nNo description available"}},
        layout_case{"EmptyDescriptions",
                    {"m1/p.pk3", "m1/description.txt:^7", "m2/p.pk3", "m2/description.txt:\nText below",
                     "m3/p.pk3", "m3/description.txt:  Rocket ^7  \r\n", "m4/p.pk3", "m4/description.txt/"},
                    {"m1\nNo description available", "m2\nNo description available", "m3\nRocket ",
                     "m4\nNo description available"}},
        layout_case{"BadBytesAndAByteOrderMark",
                    {"m/p.pk3", "m/description.txt:\xef\xbb\xbf" "Caf\xc3\xa9\xff!", "n/p.pk3",
                     "n/description.txt:\xef\xbb\xbf\n"},
                    {"m\n\xef\xbb\xbf" "Caf\xc3\xa9!", "n\n\xef\xbb\xbf"}},
        layout_case{"NamesOutsideAscii",
                    {"K\xc3\xbc" "che/p.pk3", "K\xc3\xbc" "che/description.txt:Gr\xc3\xbc\xc3\x9f" "e \xe2\x98\x83"},
                    {"K\xc3\xbc" "che\nGr\xc3\xbc\xc3\x9f" "e \xe2\x98\x83"}},
        layout_case{"Links", {"store/real/p.pk3", "store/pak.pk3", "linked->store/real", "filelink/",
                              "filelink/q.pk3->store/pak.pk3", "dangling/", "dangling/r.pk3->missing"},
                    {"store\nNo description available", "linked\nNo description available",
                     "filelink\nNo description available"}},
        layout_case{"LinksLeadingNowhere", {"loop-a->loop-b", "loop-b->loop-a", "gone->missing", "m/p.pk3",
                                            "m/q.pk3->m/q.pk3"},
                    {"m\nNo description available"}}),
    [](const testing::TestParamInfo<layout_case>& info) { return info.param.name; });

// The fixed entry does not depend on reading the folder, and the failed read must not come out as
// an exception.
TEST(FindPk3SubfoldersErrors, AMissingGameFolderGivesTheFixedEntryAlone) {
    EXPECT_EQ(find_pk3_subfolders("/nonexistent/game"), (std::vector<std::string>{"baseq3\nQuake III Arena"}));
}

}  // namespace
}  // namespace q3al
