#include "core/map_lists.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace q3al {
namespace {

TEST(CheckArenaBlacklist, MatchesBeginningsOfTheReportedArenaName) {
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
    EXPECT_TRUE(Check_Arena_Blacklist("\"arena0\" is:\"The Bunker^7\"", {"the bunker"}));
    EXPECT_FALSE(Check_Arena_Blacklist("\"arena0\" is:\"The Bunker^7\"", {}));
}

}  // namespace
}  // namespace q3al
