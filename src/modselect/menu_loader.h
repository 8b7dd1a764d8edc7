// Finding and loading the menu module.
#pragma once

#include <string>

#include "textmenu/menu_module.h"

namespace q3al {

// The module's entry point; throws std::runtime_error with the reason when it cannot be loaded.
// The module is looked for beside the program and in ../lib/q3a-launcher from its folder.
show_menu_function load_menu_module();

}  // namespace q3al
