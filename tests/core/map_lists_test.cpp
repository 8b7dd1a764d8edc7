#include "core/map_lists.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "core/engine_lines.h"

namespace q3al {
namespace {

// The arena of an "arena0" answer, as the reader classifies its line, against the blacklist: an
// entry matches the beginning of the name, letter case aside; colour codes stay part of the name.
TEST(ArenaBlacklist, MatchesBeginningsOfTheReportedArenaName) {
    const std::set<std::string> blacklist{"the", "^1red"};
    struct blacklist_case {
        std::string line;
        bool blacklisted;
    };
    const std::vector<blacklist_case> cases = {
        {"\"arena0\" is:\"The Bunker^7\" default:\"^7\"", true},
        {"\"arena0\" is:\"Theatre^7\"", true},
        {"\"arena0\" is:\"THEATRE^7\"", true},
        {"\"arena0\" is:\"Other^7\"", false},
        {"\"arena0\" is:\"^1Red Room^7\"", true},
        {"\"arena0\" is:\"Red Room^7\"", false},
    };
    for (const auto& c : cases) {
        const engine_event e = classify_engine_line(c.line);
        const auto* answer = std::get_if<engine::answer>(&e);
        ASSERT_TRUE(answer && answer->kind == question_kind::arena) << c.line;
        EXPECT_EQ(is_blacklisted_arena(answer->value, blacklist), c.blacklisted) << c.line;
    }
    EXPECT_FALSE(is_blacklisted_arena("The Bunker", {}));
}

}  // namespace
}  // namespace q3al
