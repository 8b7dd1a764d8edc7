#include "console/console_reader.h"

#include <exception>
#include <optional>

#include "support/diagnostics.h"

namespace q3al {

console_reader::console_reader(console_dialect* dialect, const console_echo& echo,
                               console_line_sink sink, line_output& output,
                               const std::atomic<bool>* stopped)
    : dialect_(dialect), echo_(echo), sink_(std::move(sink)), output_(output), stopped_(stopped) {}

void console_reader::take(std::string_view bytes) {
    framer_.feed(bytes, [this](std::string_view raw, bool cut) { deliver(raw, cut); });
}

void console_reader::deliver(std::string_view raw, bool cut) {
    if (stopped_ != nullptr && stopped_->load(std::memory_order_relaxed)) return;
    std::optional<std::string_view> text;
    if (dialect_ != nullptr) {
        bool tty_console = dialect_->tty_console();
        text = terminal_text_from_raw(raw, scratch_, tty_console);
        if (tty_console) dialect_->saw_prompt(console_prompt::tty);
    } else if (const std::string_view plain = console_text_from_raw(raw, scratch_);
               !plain.empty()) {
        text = plain;  // a pipe: no prompt is drawn
    }
    if (!text) return;
    line_.assign(*text);
    if (cut) line_ += CUT_LINE_MARK;
    // A terminal ends its lines with CR LF: the raw echo shows what came before them.
    echo_console_line(line_, raw.ends_with('\r') ? raw.substr(0, raw.size() - 1) : raw, echo_, output_);
    try {
        sink_(line_);
    } catch (const std::exception& e) {
        output_.print(std::string("[DEBUG] ") + e.what());
    }
}

std::string console_dialect::command_text(std::string_view cmd) const {
    // The ioquake3 console takes the backslash off a line and runs the rest, all its commands.
    return (tty_console_ ? "\\" : "") + std::string(cmd);
}

}  // namespace q3al
