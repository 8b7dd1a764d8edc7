#include <windows.h>

#include <filesystem>
#include <stdexcept>

#include "modselect/menu_loader.h"

namespace q3al {

namespace {

// The address of `entry` in the window module, through void (*)(): the caller knows the entry's
// type, which GetProcAddress cannot say.
void (*module_entry(const char* entry))() {
    wchar_t program[MAX_PATH];
    const DWORD length = ::GetModuleFileNameW(nullptr, program, MAX_PATH);
    const std::filesystem::path module =
        std::filesystem::path(std::wstring(program, length)).parent_path() / L"q3a-launcher-menu.dll";
    // Kept loaded until the process ends: Qt does not support being unloaded.
    HMODULE handle = ::LoadLibraryW(module.c_str());
    if (handle == nullptr) throw std::runtime_error("Cannot load the mod menu (q3a-launcher-menu.dll)");
    FARPROC address = ::GetProcAddress(handle, entry);
    if (address == nullptr) throw std::runtime_error("The mod menu module has no entry point " + std::string(entry));
    return reinterpret_cast<void (*)()>(address);
}

}  // namespace

show_menu_function load_menu_module() {
    return reinterpret_cast<show_menu_function>(module_entry(MENU_MODULE_ENTRY));
}

show_error_function load_error_dialog() {
    return reinterpret_cast<show_error_function>(module_entry(ERROR_DIALOG_ENTRY));
}

}  // namespace q3al
