// The launcher's private modules: the parts that bring large libraries of their own (the window,
// the music, the desktop's bus) are loaded when they are first needed, not before the game starts.
#pragma once

#include <string>

namespace q3al {

// The address of `entry` in the module `file_name`, loaded once and kept for the process's life.
// The module is looked for beside the program (in the build folder) and where it is installed
// (lib/games/q3a-launcher, beside games/ where the program is), and nowhere a library search path
// reaches. Throws std::runtime_error "Cannot load <what> (<file_name>): <reasons>".
void* private_module_entry(const char* file_name, const char* entry, const std::string& what);

}  // namespace q3al
