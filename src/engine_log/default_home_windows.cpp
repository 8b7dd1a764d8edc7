/*
 * Finds the user's roaming application data folder through the Windows shell and adds Quake3 to
 * it, giving an empty path when the lookup fails.
 */
#include <shlobj.h>
#include <windows.h>

#include "engine_log/log_start.h"

namespace q3al {

// %APPDATA%\Quake3, as ioquake3 finds it.
std::filesystem::path default_home() {
    PWSTR folder = nullptr;
    std::filesystem::path home;
    if (::SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &folder) == S_OK) {
        home = std::filesystem::path(folder) / "Quake3";
    }
    ::CoTaskMemFree(folder);
    return home;
}

}  // namespace q3al
