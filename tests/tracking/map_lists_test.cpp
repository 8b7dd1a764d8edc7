/*
 * Checks how name lists are read from files and how a reported arena name is compared with a
 * blacklist. The file tests write a list into a temporary folder and pass its path to
 * read_name_list and to the two loaders, which must agree on the names. They differ on failure,
 * where the reader gives nullopt and the loaders an empty set.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "support/temp_dir.h"
#include "tracking/map_lists.h"

namespace q3al {
namespace {

using test::temp_dir;

class MapLists : public testing::Test {
protected:
    // The file name is fixed, so a test has one list at a time.
    std::string write(const std::string& content) { return dir.write("list.txt", content).string(); }
    temp_dir dir;
};

TEST_F(MapLists, NamesAreTrimmedLowerCasedAndHaveNoCommentSyntax) {
    // Both \r\n and a lone \r end a line, the blank line adds no name, and Ra3Map1 merges with
    // RA3MAP1. Lower-casing reaches beyond ASCII: the bytes c3 84 become c3 a4.
    const auto path = write("  RA3MAP1  \r\n\n# not a comment\rRa3Map1\n\xc3\x84rena\n\xef\xbb\xbf" "x\n");
    const std::set<std::string> expected{"ra3map1", "# not a comment", "\xc3\xa4rena", "\xef\xbb\xbf" "x"};
    EXPECT_EQ(read_name_list(path), expected);
    EXPECT_EQ(load_ra3_maps(path), expected);
    EXPECT_EQ(load_arena0_blacklist(path), expected);
}

TEST_F(MapLists, AnyFailureGivesNothingNotTheLinesBefore) {
    std::filesystem::create_directories(dir / "folder");
    // The byte ff never occurs in valid UTF-8, so the two good names before it are dropped too.
    for (const std::string& path : {write("ra3map1\nra3map2\n\xff\n"), (dir / "missing").string(), (dir / "folder").string()}) {
        EXPECT_EQ(read_name_list(path), std::nullopt) << path;
        EXPECT_TRUE(load_ra3_maps(path).empty());
        EXPECT_TRUE(load_arena0_blacklist(path).empty());
    }
}

TEST(CheckArenaBlacklist, MatchesBeginningsOfTheReportedArenaName) {
    // Entries are in lower case, as the list reader delivers them. "the" therefore matches both
    // The Bunker and Theatre, while "^1red" needs the colour code in the reported name.
    const std::set<std::string> blacklist{"the", "^1red"};
    struct blacklist_case {
        std::string line;
        bool blacklisted;
    };
    const std::vector<blacklist_case> cases = {
        {"\"arena0\" is:\"The Bunker^7\" default:\"^7\"", true},
        {"\"arena0\" is:\"Theatre^7\"", true},
        {"\"ARENA0\" IS:\"THEATRE^7\"", true},
        {"\"arena0\" is:\"Other^7\"", false},
        {"x\"arena0\" is:\"The Bunker^7\"", false},  // text in front matches nothing
        {"\"arena0\" is: \"The Bunker^7\"", false},
        {"\"arena0\" is:\"^1Red Room^7\"", true},      // colour codes stay part of the name
        {"\"arena0\" is:\"Red Room^7\"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(Check_Arena_Blacklist(c.line, blacklist), c.blacklisted) << c.line;
    // An entry may span several words, and an empty blacklist matches nothing.
    EXPECT_TRUE(Check_Arena_Blacklist("\"arena0\" is:\"The Bunker^7\"", {"the bunker"}));
    EXPECT_FALSE(Check_Arena_Blacklist("\"arena0\" is:\"The Bunker^7\"", {}));
}

}  // namespace
}  // namespace q3al
