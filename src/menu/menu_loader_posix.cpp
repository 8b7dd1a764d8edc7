#include <dlfcn.h>

#include <filesystem>
#include <stdexcept>

#include "menu/menu_loader.h"

namespace q3al {

namespace fs = std::filesystem;

namespace {

// The address of `entry` in the window module.
void* module_entry(const char* entry) {
    std::error_code error;
    const fs::path program_folder = fs::read_symlink("/proc/self/exe", error).parent_path();
    std::string reasons;
    for (const fs::path& candidate : {program_folder / "q3a-launcher-menu.so",
                                      program_folder / Q3AL_MODULE_FROM_PROGRAM / "q3a-launcher-menu.so"}) {
        if (!fs::exists(candidate, error)) continue;
        // Kept loaded until the process ends: Qt does not support being unloaded.
        void* module = ::dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (module == nullptr) {
            reasons += std::string(" ") + ::dlerror();
            continue;
        }
        if (void* address = ::dlsym(module, entry)) return address;
        reasons += std::string(" ") + ::dlerror();
    }
    throw std::runtime_error("Cannot load the mod menu (q3a-launcher-menu.so):" +
                             (reasons.empty() ? std::string(" not found beside the program") : reasons));
}

}  // namespace

show_menu_function load_menu_module() {
    return reinterpret_cast<show_menu_function>(module_entry(MENU_MODULE_ENTRY));
}

show_error_function load_error_dialog() {
    return reinterpret_cast<show_error_function>(module_entry(ERROR_DIALOG_ENTRY));
}

}  // namespace q3al
