// Joining an argument list into one Windows command line.
#pragma once

#include <string>
#include <vector>

namespace q3al {

// Joins arguments by the Microsoft C runtime convention, so that the child's runtime splits the
// line back into the same arguments: separated by one space; an empty argument or one holding a
// space or a tab is quoted; a double quote is written as backslash and quote, and the backslashes
// in front of a quote (or of the closing quote) are doubled.
std::string join_windows_command_line(const std::vector<std::string>& args);

}  // namespace q3al
