/*
 * Keeps written commands in order under one mutex, so a test can poll from its thread while others
 * write.
 */
#include "support/recording_game.h"

#include <algorithm>

#include "support/wait.h"

namespace q3al::test {

void recording_game::write_command(std::string_view cmd) {
    std::lock_guard hold(mutex_);
    commands_.emplace_back(cmd);
}

std::vector<std::string> recording_game::commands() {
    std::lock_guard hold(mutex_);
    // A copy made under the lock, so the caller can walk it while commands still arrive.
    return commands_;
}

// Leaves locking to count: the mutex is not recursive.
bool recording_game::has(const std::string& cmd) { return count(cmd) > 0; }

int recording_game::count(const std::string& cmd) {
    std::lock_guard hold(mutex_);
    return static_cast<int>(std::count(commands_.begin(), commands_.end(), cmd));
}

bool recording_game::wait_for(const std::string& cmd, double seconds) {
    return wait_until([&] { return has(cmd); }, seconds);
}

void recording_game::clear() {
    std::lock_guard hold(mutex_);
    commands_.clear();
}

}  // namespace q3al::test
