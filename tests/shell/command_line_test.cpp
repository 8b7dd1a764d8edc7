/*
 * Checks that echo_requested finds its two switches at any position, with the second argument
 * deciding whether letter case is ignored.
 */
#include "shell/command_line.h"

#include <gtest/gtest.h>

namespace q3al {
namespace {

TEST(EchoRequested, FlagsAnywhereInTheArgumentsExactOrInAnyCase) {
    const std::vector<std::string> argv{"./q3a-launcher", "+set",    "fs_game",
                                        "arena",          "--DEBUG", "--rawdebug"};
    const console_echo exact = echo_requested(argv, false);
    // "--DEBUG" differs in case, and "--rawdebug" does not count as "--debug".
    EXPECT_FALSE(exact.debug);
    EXPECT_TRUE(exact.rawdebug);
    const console_echo any_case = echo_requested(argv, true);
    EXPECT_TRUE(any_case.debug);
    EXPECT_TRUE(any_case.rawdebug);
    EXPECT_TRUE(echo_requested({"--debug"}, false).debug);  // the program path counts too
    // The whole argument must match: neither a "=1" suffix nor a single dash passes.
    EXPECT_FALSE(echo_requested({"--debug=1", "-debug"}, true).debug);
}

}  // namespace
}  // namespace q3al
