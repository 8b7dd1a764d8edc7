#include "channel/console_reader.h"

#include <exception>

#include "state/diagnostics.h"

namespace q3al {

console_reader::console_reader(console_dialect* dialect, const console_echo& echo,
                               console_line_sink sink, const std::atomic<bool>* stopped)
    : dialect_(dialect), echo_(echo), sink_(std::move(sink)), stopped_(stopped) {}

void console_reader::take(std::string_view bytes) {
    framer_.feed(bytes, [this](std::string_view raw) { deliver(raw); });
}

void console_reader::deliver(std::string_view raw) {
    if (stopped_ != nullptr && stopped_->load(std::memory_order_relaxed)) return;
    const erase_mode erases = dialect_ != nullptr ? dialect_->erases() : erase_mode::remove;
    std::string_view text = console_text_from_raw(raw, scratch_, erases);
    if (text.empty()) return;
    if (dialect_ != nullptr) {
        dialect_->saw_prompt(remove_console_prompt(text, erases == erase_mode::apply));
    }
    line_.assign(text);
    echo_console_line(line_, echo_);
    try {
        sink_(line_);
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
    for (std::size_t end = cmd.find("\r\n"); end != std::string_view::npos;
         end = cmd.find("\r\n", start)) {
        text.append(cmd.substr(start, end - start));
        text += '\n';
        text += prefix;
        start = end + 2;
    }
    text.append(cmd.substr(start));
    return text;
}

}  // namespace q3al
