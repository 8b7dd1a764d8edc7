#include "menu/menu_loader.h"

namespace q3al {

// The Win32 window is linked into the program: nothing to load, so the program stays one file.
show_menu_function load_menu_module() { return &q3al_show_menu; }

show_error_function load_error_dialog() { return &q3al_show_error; }

}  // namespace q3al
