/*
 * Each loader asks private_module_entry for one symbol of the same module and casts the result to
 * the function type that menu_module.h declares for that name.
 */
#include "menu/menu_loader.h"
#include "support/private_module.h"

namespace q3al {

namespace {

constexpr const char* MENU_MODULE = "q3a-launcher-menu.so";

}  // namespace

show_menu_function load_menu_module() {
    return reinterpret_cast<show_menu_function>(
        private_module_entry(MENU_MODULE, MENU_MODULE_ENTRY, "the mod menu"));
}

show_error_function load_error_dialog() {
    return reinterpret_cast<show_error_function>(
        private_module_entry(MENU_MODULE, ERROR_DIALOG_ENTRY, "the mod menu"));
}

}  // namespace q3al
