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

// A title is outside input that the game's console must read as it is written: printable ASCII
// (any other byte flushes the engine's input), one command whose quote is closed, and no longer
// than the edit line with the backslash the ioquake3 console takes in front.
TEST(ConsoleCommands, AnEchoIsOneShortCommandOfPrintableAscii) {
    const std::string long_title(400, 'x');
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Caf\xc3\xa9", "echo \"Cafe\""},
        {"\xc3\x96lfass", "echo \"Olfass\""},
        {"x;echo INJECTED;quit;", "echo \"x;echo INJECTED;quit;\""},
        {"a\"; quit; echo \"", "echo \"a'; quit; echo '\""},
        {"live // quit \\", "echo \"live // quit \\\""},
        {"a\r\nquit\x7f", "echo \"aquit\""},
        {long_title, "echo \"" + std::string(LONGEST_COMMAND - 10, 'x') + "...\""},
        {"\xf0\x9f\x8e\xb5" + long_title,
         "echo \"?" + std::string(LONGEST_COMMAND - 11, 'x') + "...\""},
    };
    for (const auto& [text, command] : cases) {
        const std::string echo = echo_command(text);
        EXPECT_EQ(echo, command) << text;
        EXPECT_LE(echo.size(), LONGEST_COMMAND) << text;
        EXPECT_EQ(split_commands(echo).size(), 1u) << text;
        for (const char c : echo) EXPECT_TRUE(c >= 0x20 && c <= 0x7E) << text;
    }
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
