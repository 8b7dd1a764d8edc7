/*
 * Passes a command to the game's console and turns a missing game or a thrown std::exception into
 * a diagnostic line.
 */
#include "state/game_commands.h"

#include <string>
#include <system_error>

#include "state/diagnostics.h"

namespace q3al {

void send_command(const std::shared_ptr<game_process>& proc, std::string_view cmd) {
    if (!proc) {
        print_line("[DEBUG] Failed to send command: the game is not running");
        return;
    }
    // std::system_error is caught first, being a std::exception too, to print its code's message
    // alone.
    try {
        proc->write_command(cmd);
    } catch (const std::system_error& e) {
        print_line("[DEBUG] Failed to send command: " + e.code().message());
    } catch (const std::exception& e) {
        print_line(std::string("[DEBUG] Failed to send command: ") + e.what());
    }
}

}  // namespace q3al
