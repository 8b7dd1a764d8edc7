// The one thing the player and the line handler need from the launcher: a way to type a command
// into the game's console. The game channel implements it.
#pragma once

#include <memory>
#include <string_view>

namespace q3al {

class game_process {
public:
    virtual ~game_process() = default;
    // Hands one command text to the game's console: it is written in one piece, in the order the
    // texts were given, never interleaved with another thread's text, and the caller never waits
    // for the game to read it. Throws std::exception when the text cannot be taken.
    virtual void write_command(std::string_view cmd) = 0;
};

// Sends `cmd` to the game; a failure is reported as a diagnostic line and never reaches the
// caller.
void send_command(const std::shared_ptr<game_process>& proc, std::string_view cmd);

}  // namespace q3al
