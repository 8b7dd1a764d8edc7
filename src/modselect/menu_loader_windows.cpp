#include <windows.h>

#include <filesystem>
#include <stdexcept>

#include "modselect/menu_loader.h"

namespace q3al {

show_menu_function load_menu_module() {
    wchar_t program[MAX_PATH];
    const DWORD length = ::GetModuleFileNameW(nullptr, program, MAX_PATH);
    const std::filesystem::path module =
        std::filesystem::path(std::wstring(program, length)).parent_path() / L"q3a-launcher-menu.dll";
    // Kept loaded until the process ends: Qt does not support being unloaded.
    HMODULE handle = ::LoadLibraryW(module.c_str());
    if (handle == nullptr) throw std::runtime_error("Cannot load the mod menu (q3a-launcher-menu.dll)");
    FARPROC entry = ::GetProcAddress(handle, MENU_MODULE_ENTRY);
    if (entry == nullptr) throw std::runtime_error("The mod menu module has no entry point");
    // Through void (*)(): the entry point is known to have this type, which GetProcAddress cannot say.
    return reinterpret_cast<show_menu_function>(reinterpret_cast<void (*)()>(entry));
}

}  // namespace q3al
