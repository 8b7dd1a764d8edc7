// A start-up failure shown in a window, for a player who has no terminal to read it in.
#pragma once

#include <string>

namespace q3al {

// Shows `message` in a dialog until the player dismisses it. Does nothing when the window module
// cannot be loaded or no display answers: the failure is then only in the log of the start.
void show_error_window(const std::string& message);

}  // namespace q3al
