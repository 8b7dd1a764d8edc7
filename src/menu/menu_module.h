// The menu as a module of its own, loaded only when the menu is shown: Qt and its libraries take
// longer to load than the rest of the launcher, and most starts name their mod and need no menu.
// On Windows the native window is small and linked into the program; the same entry point serves.
#pragma once

#include <optional>
#include <string>

#include "menu/menu_request.h"

namespace q3al {

inline constexpr const char* MENU_MODULE_ENTRY = "q3al_show_menu";

// What it answers: the outcome, or why no window could be shown.
struct menu_reply {
    std::optional<std::string> outcome;
    std::optional<std::string> error;
};

// The module's entry point for the menu, found by the name MENU_MODULE_ENTRY.
using show_menu_function = void (*)(const menu_request& request, menu_reply& reply);

// Its entry point for a start-up failure, found by the name ERROR_DIALOG_ENTRY: shows the message
// in a dialog until the player dismisses it, and does nothing when no display can be reached.
inline constexpr const char* ERROR_DIALOG_ENTRY = "q3al_show_error";
using show_error_function = void (*)(const std::string& message);

}  // namespace q3al

// The entry points themselves: in the module on Linux, linked into the program on Windows.
extern "C" void q3al_show_menu(const q3al::menu_request& request, q3al::menu_reply& reply);
extern "C" void q3al_show_error(const std::string& message);
