// The one thing the player and the line handler need from the launcher: a way to type a command
// into the game's console. The game channel implements it.
#pragma once

#include <memory>
#include <string_view>

namespace q3al {

class game_process {
public:
    virtual ~game_process() = default;
    // Writes one command text to the game's console in one piece, never interleaved with another
    // thread's text. Throws std::system_error when the write fails.
    virtual void write_command(std::string_view cmd) = 0;
};

// Writes `cmd` to the game; a failure is reported as a diagnostic line and never reaches the
// caller.
void send_command(const std::shared_ptr<game_process>& proc, std::string_view cmd);

}  // namespace q3al
