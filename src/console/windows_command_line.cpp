/*
 * Builds the line in one pass over each argument, holding back a run of backslashes until what
 * follows it is known.
 */
#include "console/windows_command_line.h"

namespace q3al {

std::string join_windows_command_line(const std::vector<std::string>& args) {
    std::string line;
    for (const std::string& arg : args) {
        if (!line.empty()) line += ' ';
        const bool quoted = arg.empty() || arg.find_first_of(" \t") != std::string::npos;
        if (quoted) line += '"';
        std::size_t backslashes = 0;
        for (char c : arg) {
            if (c == '\\') {
                ++backslashes;
                continue;
            }
            if (c == '"') {
                // Two backslashes before a quote become five: four stand for the pair, the fifth
                // escapes the quote.
                line.append(backslashes * 2 + 1, '\\');
            } else {
                line.append(backslashes, '\\');
            }
            backslashes = 0;
            line += c;
        }
        if (quoted) {
            // Left single, a trailing backslash would escape the closing quote.
            line.append(backslashes * 2, '\\');
            line += '"';
        } else {
            line.append(backslashes, '\\');
        }
    }
    return line;
}

}  // namespace q3al
