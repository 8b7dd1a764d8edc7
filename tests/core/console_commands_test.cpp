#include "core/console_commands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace q3al {
namespace {

// As the engine's command buffer splits a line: at ";" outside double quotes and at line breaks.
TEST(ConsoleCommands, ALineSplitsAsTheEngineSplitsIt) {
    const std::vector<std::pair<std::string, std::vector<std::string_view>>> cases = {
        {"fs_game", {"fs_game"}},
        {"s_musicVolume;arena0", {"s_musicVolume", "arena0"}},
        {"echo;echo; echo \"a;b\" ;", {"echo", "echo", "echo \"a;b\""}},
        {"echo \"open;quit", {"echo \"open;quit"}},        // a quote left open takes the rest
        {"echo \"open\r\nquit", {"echo \"open", "quit"}},  // but a line break ends it
        {"bind \\ echo ]\\musicmode;bind ' echo ]\\pausetrack",
         {"bind \\ echo ]\\musicmode", "bind ' echo ]\\pausetrack"}},
        {";; \t", {}},
    };
    for (const auto& [line, commands] : cases) EXPECT_EQ(split_commands(line), commands) << line;
    EXPECT_EQ(join_commands({"s_musicvolume", "echo", echo_command("Playing: \"a\"; b\\")}),
              "s_musicvolume;echo;echo \"Playing: 'a'; b\\\"");
}

TEST(ConsoleCommands, ShowvarsIsTheCommandTypedWithItsBackslashOrSlash) {
    for (const char* typed :
         {"\\showvars\n", "/showvars", "  \\ShowVars  \r\n", "\\showvars now"}) {
        EXPECT_TRUE(asks_for_state_echo(typed)) << typed;
    }
    // Without either the game takes it for chat on a map; other commands are the game's.
    for (const char* typed :
         {"showvars\n", "\\showvarsx", "\\echo showvars", "say \\showvars", "\\", ""}) {
        EXPECT_FALSE(asks_for_state_echo(typed)) << typed;
    }
}

}  // namespace
}  // namespace q3al
