#include "launcher/game_channel.h"

#include "state/diagnostics.h"

namespace q3al {

std::vector<std::string> game_command_line(const std::string& executable,
                                           const std::vector<std::string>& game_args) {
    std::vector<std::string> args{executable, "+set", "ttycon", "1"};
    args.insert(args.end(), game_args.begin(), game_args.end());
    return args;
}

console_prompt deliver_console_line(std::string_view raw, std::string& line, erase_mode erases, bool remove_prompt,
                                    const console_echo& echo, const line_handler& handler,
                                    const std::shared_ptr<game_process>& proc) {
    console_line_from_raw(raw, line, erases);
    if (line.empty()) return console_prompt::none;
    const console_prompt prompt =
        remove_prompt ? remove_console_prompt(line, erases == erase_mode::apply) : console_prompt::none;
    echo_console_line(line, echo);
    try {
        handler(line, proc);
    } catch (const std::exception& e) {
        print_line(std::string("[DEBUG] ") + e.what());
    }
    return prompt;
}

std::string console_dialect::command_text(std::string_view cmd) const {
    if (!tty_console_) return std::string(cmd);
    // Each command of a CR LF separated text gets its own prefix.
    std::string text = "\\";
    std::size_t start = 0;
    for (std::size_t end = cmd.find("\r\n"); end != std::string_view::npos; end = cmd.find("\r\n", start)) {
        text.append(cmd.substr(start, end + 2 - start));
        text += '\\';
        start = end + 2;
    }
    text.append(cmd.substr(start));
    return text;
}

}  // namespace q3al
