// A small window that tells a player why the launcher could not start.
#pragma once

#include <string>

namespace q3al {

inline constexpr const char* ERROR_DIALOG_TITLE = "q3a-launcher could not start";

// Shows `message` until the player dismisses it (Return, space, Escape, the button or the window's
// close button). Needs a reachable display (no_display_reason).
void show_error_dialog(const std::string& message);

}  // namespace q3al
