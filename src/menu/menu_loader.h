// Finding and loading the window module: the mod menu and the dialog for a start-up failure.
#pragma once

#include <string>

#include "menu/menu_module.h"

namespace q3al {

// The module's entry point; throws std::runtime_error with the reason when it cannot be loaded.
// On Linux the module is looked for beside the program (in the build folder) and where it is
// installed (lib/games/q3a-launcher, beside games/ where the program is); on Windows the window is
// part of the program.
show_menu_function load_menu_module();

// The module's dialog for a start-up failure; throws as load_menu_module does.
show_error_function load_error_dialog();

}  // namespace q3al
