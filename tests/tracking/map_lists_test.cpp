#include <gtest/gtest.h>

#include <filesystem>

#include "support/temp_dir.h"
#include "support/test_state.h"
#include "tracking/map_lists.h"

namespace q3al {
namespace {

using test::temp_dir;

class MapLists : public test::fresh_state {
protected:
    std::string write(const std::string& content) { return dir.write("list.txt", content).string(); }
    temp_dir dir;
};

TEST_F(MapLists, NamesAreTrimmedLowerCasedAndHaveNoCommentSyntax) {
    const auto path = write("  RA3MAP1  \r\n\n# not a comment\rRa3Map1\n\xc3\x84rena\n\xef\xbb\xbf" "x\n");
    const std::set<std::string> expected{"ra3map1", "# not a comment", "\xc3\xa4rena", "\xef\xbb\xbf" "x"};
    const auto maps = load_ra3_maps(path);
    EXPECT_EQ(maps, expected);
    EXPECT_EQ(load_arena0_blacklist(path), maps);
    EXPECT_EQ(output(), "");
}

TEST_F(MapLists, AnyFailureGivesAnEmptySetAndOnlyTheMapListSaysSo) {
    const auto bad = write("ra3map1\nra3map2\n\xff\n");
    EXPECT_TRUE(load_ra3_maps(bad).empty());
    EXPECT_TRUE(load_ra3_maps((dir / "missing").string()).empty());
    std::filesystem::create_directories(dir / "folder");
    EXPECT_TRUE(load_ra3_maps((dir / "folder").string()).empty());
    EXPECT_EQ(output(),
              "[DEBUG] Failed to open ra3_maps.txt\n[DEBUG] Failed to open ra3_maps.txt\n"
              "[DEBUG] Failed to open ra3_maps.txt\n");
    clear_output();
    EXPECT_TRUE(load_arena0_blacklist(bad).empty());
    EXPECT_TRUE(load_arena0_blacklist((dir / "missing").string()).empty());
    EXPECT_EQ(output(), "");
}

TEST_F(MapLists, TheBlacklistMatchesBeginningsOfTheReportedArenaName) {
    state().arena0_bl_path = write("the\n^1red\n");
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
    for (const auto& c : cases) EXPECT_EQ(Check_Arena_Blacklist(c.line), c.blacklisted) << c.line;

    state().arena0_bl_path = write("THE BUNKER\n");  // read afresh at every check
    EXPECT_TRUE(Check_Arena_Blacklist("\"arena0\" is:\"The Bunker^7\""));
    EXPECT_FALSE(Check_Arena_Blacklist("\"arena0\" is:\"Theatre^7\""));
    state().arena0_bl_path = write("");
    EXPECT_FALSE(Check_Arena_Blacklist("\"arena0\" is:\"The Bunker^7\""));
}

}  // namespace
}  // namespace q3al
