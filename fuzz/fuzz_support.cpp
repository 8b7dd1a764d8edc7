#include "fuzz_support.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "state/diagnostics.h"

namespace q3al::fuzz {

namespace {

struct scratch {
    std::filesystem::path path;
    scratch() {
        path = std::filesystem::temp_directory_path() / ("q3al-fuzz-" + std::to_string(::getpid()));
        std::filesystem::create_directories(path);
    }
    ~scratch() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

}  // namespace

const std::filesystem::path& scratch_folder() {
    static const scratch folder;
    return folder.path;
}

std::filesystem::path write_scratch(const std::string& name, std::string_view content) {
    const std::filesystem::path path = scratch_folder() / name;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    return path;
}

void silence() {
    static const bool silenced = [] {
        silence_diagnostics();
        return true;
    }();
    (void)silenced;
}

}  // namespace q3al::fuzz
