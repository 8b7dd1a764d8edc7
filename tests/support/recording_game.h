#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "state/game_commands.h"

namespace q3al::test {

// A game process that keeps every command text written to it, for tests of the lower modules.
class recording_game : public game_process {
public:
    void write_command(std::string_view cmd) override;
    std::vector<std::string> commands();
    bool has(const std::string& cmd);
    int count(const std::string& cmd);
    // Waits until the command text has been written.
    bool wait_for(const std::string& cmd, double seconds = 5.0);
    void clear();

private:
    std::mutex mutex_;
    std::vector<std::string> commands_;
};

}  // namespace q3al::test
