#include <dlfcn.h>

#include <filesystem>
#include <stdexcept>

#include "support/private_module.h"

namespace q3al {

namespace fs = std::filesystem;

void* private_module_entry(const char* file_name, const char* entry, const std::string& what) {
    std::error_code error;
    const fs::path program_folder = fs::read_symlink("/proc/self/exe", error).parent_path();
    std::string reasons;
    for (const fs::path& candidate :
         {program_folder / file_name, program_folder / Q3AL_MODULE_FROM_PROGRAM / file_name}) {
        if (!fs::exists(candidate, error)) continue;
        // Kept loaded until the process ends: Qt does not support being unloaded, and a thread
        // left behind on a bus that does not answer still runs the module's code.
        void* module = ::dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (module == nullptr) {
            reasons += std::string(" ") + ::dlerror();
            continue;
        }
        if (void* address = ::dlsym(module, entry)) return address;
        reasons += std::string(" ") + ::dlerror();
    }
    throw std::runtime_error(
        "Cannot load " + what + " (" + file_name +
        "):" + (reasons.empty() ? std::string(" not found beside the program") : reasons));
}

}  // namespace q3al
