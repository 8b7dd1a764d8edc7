// What a console that is followed elsewhere than through a byte stream (the engine's log, on
// Windows) hands on, in order: a line of the engine's console as the engine wrote it (one line,
// without its line end), or the device's own news (engine_log::found), already typed. And how a
// game with such a console is started: the device that follows it is the shell's choice, so the
// console's process is handed what it needs without knowing that device.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "core/engine_events.h"
#include "support/diagnostics.h"

namespace q3al {

using console_item = std::variant<std::string, engine_event>;

// A game's console followed elsewhere than through its standard streams.
class item_console {
  public:
    virtual ~item_console() = default;
    // Tells `news` what it follows. Called once, before anything is handed over.
    virtual void hand_back_to(std::function<void(const engine_event&)> news) = 0;
    // The reader's, from one thread: blocks until there is a line or news, and hands on the
    // first; false once the console has ended.
    virtual bool next(console_item& item) = 0;
    // From now on looks this often (seconds) besides the system's notices of changes; from any
    // thread, never waiting.
    virtual void look_every(double seconds) = 0;
    // The game has ended: what is left is handed on at once, and then the console ends.
    virtual void game_ended() = 0;
};

// How a game whose console is followed elsewhere is started: the engine's whole argument vector,
// and, once the game runs, its console; `ended` tells whether the game has ended.
struct followed_start {
    std::vector<std::string> args;
    std::function<std::unique_ptr<item_console>(std::function<bool()> ended)> follow;
};

// Makes a followed_start from the game's own argument vector (the executable, "+set", "ttycon",
// "1", the game arguments), before the game starts; what it has to say goes to `output`.
using follow_elsewhere =
    std::function<followed_start(const std::vector<std::string>& game_line, line_output& output)>;

}  // namespace q3al
