#include "launcher/game_channel.h"

#include "state/diagnostics.h"
#include "state/launcher_state.h"

namespace q3al {

std::vector<std::string> game_command_line(const std::string& executable,
                                           const std::vector<std::string>& game_args) {
    std::vector<std::string> args{executable, "+set", "ttycon", "1"};
    args.insert(args.end(), game_args.begin(), game_args.end());
    return args;
}

console_reader::console_reader(console_dialect* dialect, const console_echo& echo, line_handler handler,
                               std::shared_ptr<game_process> proc)
    : dialect_(dialect), echo_(echo), handler_(std::move(handler)), proc_(std::move(proc)) {}

void console_reader::take(std::string_view bytes) {
    // One lock for all the lines of a read instead of one a line: the handler takes it again,
    // which costs the thread that already holds it no atomic operation, and the reader has to
    // keep up with a game that prints thousands of lines a second. While it is held the reader
    // does nothing the handler would not do under it anyway (echo a line, write a command).
    state_lock hold(the_state().mutex);
    framer_.feed(bytes, [this](std::string_view raw) { deliver(raw); });
}

void console_reader::deliver(std::string_view raw) {
    const erase_mode erases = dialect_ != nullptr ? dialect_->erases() : erase_mode::remove;
    std::string_view text = console_text_from_raw(raw, scratch_, erases);
    if (text.empty()) return;
    if (dialect_ != nullptr) dialect_->saw_prompt(remove_console_prompt(text, erases == erase_mode::apply));
    line_.assign(text);
    echo_console_line(line_, echo_);
    try {
        handler_(line_, proc_);
    } catch (const std::exception& e) {
        print_line(std::string("[DEBUG] ") + e.what());
    }
}

std::string console_dialect::command_text(std::string_view cmd) const {
    // A terminal ends a line at CR and again at LF, so the commands of one text are separated by
    // a line feed alone; CR LF would type an empty command after each one.
    const std::string_view prefix = tty_console_ ? "\\" : "";
    std::string text(prefix);
    std::size_t start = 0;
    for (std::size_t end = cmd.find("\r\n"); end != std::string_view::npos; end = cmd.find("\r\n", start)) {
        text.append(cmd.substr(start, end - start));
        text += '\n';
        text += prefix;
        start = end + 2;
    }
    text.append(cmd.substr(start));
    return text;
}

}  // namespace q3al
