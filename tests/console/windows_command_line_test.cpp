/*
 * Checks the single command line that join_windows_command_line makes from a list of arguments,
 * against a table of expected lines.
 */
#include "console/windows_command_line.h"

#include <gtest/gtest.h>

namespace q3al {
namespace {

TEST(WindowsCommandLine, JoinsByTheCRuntimeRule) {
    struct join_case {
        std::vector<std::string> args;
        std::string line;
    };
    // Backslashes double only before a quote: two and a quote become five and a quote, and one
    // ending a quoted argument becomes two.
    const std::vector<join_case> cases = {
        {{"./qgame.dll", "+set", "ttycon", "1"}, "./qgame.dll +set ttycon 1"},
        {{"a", ""}, "a \"\""},
        {{"two words"}, "\"two words\""},
        {{"tab\there"}, "\"tab\there\""},
        {{"say \"hi\""}, "\"say \\\"hi\\\"\""},
        {{"q\"uote"}, "q\\\"uote"},
        {{"back\\slash"}, "back\\slash"},
        {{"back\\\\\"quote"}, "back\\\\\\\\\\\"quote"},
        {{"C:\\Program Files\\"}, "\"C:\\Program Files\\\\\""},
        {{"end\\"}, "end\\"},
    };
    for (const join_case& c : cases) EXPECT_EQ(join_windows_command_line(c.args), c.line) << c.line;
}

}  // namespace
}  // namespace q3al
