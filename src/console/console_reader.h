// What the console reader does with the bytes of each read, and the console dialect that the
// reader and the writer agree on.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <string_view>

#include "console/console_text.h"
#include "core/engine_events.h"
#include "support/diagnostics.h"

namespace q3al {

// Called by the console reader for every line, in the order the game printed them.
using console_line_sink = std::function<void(const std::string& line)>;
// Called for the news of a console followed elsewhere (the engine's log), and for a "\showvars"
// typed at the launcher's terminal.
using console_event_sink = std::function<void(const engine_event& event)>;

// Once the ioquake3 "tty]" prompt has been seen, every line of commands goes with a leading "\",
// which that console needs to run it as commands instead of sending it as chat while a map is
// loaded. The classic "]" console would take "\cmd" as an unknown command, so lines go to it
// unchanged. On both, the commands of one line are separated by ";".
class console_dialect {
  public:
    void saw_prompt(console_prompt prompt) {
        if (prompt == console_prompt::tty) tty_console_ = true;
    }
    bool tty_console() const { return tty_console_; }
    // The console line as it is written, without the line end.
    std::string command_text(std::string_view cmd) const;

  private:
    std::atomic<bool> tty_console_{false};
};

// Frames the bytes of each read into lines; decodes each line, removes its escapes, applies its
// backspaces and trims it; removes the prompt where the console draws one; echoes the line and
// hands it to the sink. A line longer than MAX_CONSOLE_LINE is handed on cut, with CUT_LINE_MARK
// at its end. A line the sink throws on is reported and does not end the reading.
class console_reader {
  public:
    // On a pseudo-terminal `dialect` follows the prompts seen; a pipe (nullptr) draws none. Once
    // `stopped` is set (the session is ending) no further line is handed on. The echo and a line
    // the sink throws on are said on `output`.
    console_reader(console_dialect* dialect, const console_echo& echo, console_line_sink sink,
                   line_output& output, const std::atomic<bool>* stopped = nullptr);
    void take(std::string_view bytes);
    // One line framed already (from the engine's log), without its line end.
    void take_line(std::string_view raw) {
        deliver(raw.substr(0, MAX_CONSOLE_LINE), raw.size() > MAX_CONSOLE_LINE);
    }

  private:
    void deliver(std::string_view raw, bool cut);

    console_dialect* const dialect_;
    const console_echo echo_;
    const console_line_sink sink_;
    line_output& output_;
    const std::atomic<bool>* const stopped_;
    line_framer framer_;
    std::string scratch_;
    std::string line_;
};

}  // namespace q3al
