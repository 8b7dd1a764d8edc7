/*
 * Composes and takes apart console lines as plain text, keeping no state between calls. Joining
 * looks at no quotes, so each command must come with its own balanced, or the next semicolon falls
 * inside them.
 */
#include "core/console_commands.h"

#include "support/text.h"
#include "support/unicode.h"

namespace q3al {

void append_command(std::string& line, std::string_view command) {
    if (!line.empty()) line += ';';
    line.append(command);
}

std::string join_commands(const std::vector<std::string>& commands) {
    std::string line;
    for (const std::string& command : commands) append_command(line, command);
    return line;
}

// The views point into the text of `line`, which must outlive them.
std::vector<std::string_view> split_commands(std::string_view line) {
    std::vector<std::string_view> commands;
    const auto take = [&commands](std::string_view command) {
        command = trim(command);
        if (!command.empty()) commands.push_back(command);
    };
    bool quoted = false;
    std::size_t start = 0;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '"') quoted = !quoted;
        // `say "a;b";quit` gives `say "a;b"` and `quit`.
        if (c == '\r' || c == '\n' || (c == ';' && !quoted)) {
            take(line.substr(start, i - start));
            start = i + 1;
            // A line break ends a quote the line left open, as it ends the line.
            if (c != ';') quoted = false;
        }
    }
    take(line.substr(start));
    return commands;
}

std::string echo_command(std::string_view text) {
    constexpr std::string_view OPENING = "echo \"";
    constexpr std::string_view SHORTENED = "...";
    // 254 less 6 and 1 leaves 247 characters.
    constexpr std::size_t ROOM = LONGEST_COMMAND - OPENING.size() - 1;  // the closing quote
    std::string shown;
    for (const char c : nearest_ascii(text)) {
        if (c == '"') {
            shown += '\'';
        } else if (c >= 0x20 && c <= 0x7E) {
            shown += c;
        }
    }
    // Measured after the replacements, which can change the length: 300 characters keep their
    // first 244 and gain the dots.
    if (shown.size() > ROOM) {
        shown.resize(ROOM - SHORTENED.size());
        shown += SHORTENED;
    }
    return std::string(OPENING) + shown + '"';
}

bool asks_for_state_echo(std::string_view typed) {
    typed = trim(typed);
    if (typed.empty() || (typed.front() != '\\' && typed.front() != '/')) return false;
    // The length and the prefix test together demand the whole word: "\ShowVars" counts,
    // "\showvarsx" does not.
    const std::vector<std::string> words = split_words(typed.substr(1));
    // The engine takes the names of its commands in any letter case.
    return !words.empty() && words.front().size() == 8 &&
           starts_with_ignoring_case(words.front(), "showvars");
}

}  // namespace q3al
