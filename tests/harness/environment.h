// Setting and removing environment variables, and scratch files, in tests, on POSIX and Windows
// alike.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

namespace q3al::test {

inline void set_env(const std::string& name, const std::string& value) {
#if defined(_WIN32)
    ::_putenv_s(name.c_str(), value.c_str());  // an empty value removes the variable there
#else
    ::setenv(name.c_str(), value.c_str(), 1);
#endif
}

inline void unset_env(const std::string& name) {
#if defined(_WIN32)
    ::_putenv_s(name.c_str(), "");
#else
    ::unsetenv(name.c_str());
#endif
}

// An anonymous file for reading and writing, gone once closed. The C runtime's tmpfile() on Windows
// makes its file in the root of the drive, which ordinary users (and wine) may not write.
inline std::FILE* scratch_file() {
#if defined(_WIN32)
    static std::mt19937_64 names{std::random_device{}()};
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::filesystem::path path =
            std::filesystem::temp_directory_path() / ("q3al-scratch-" + std::to_string(names()) + ".tmp");
        // "x": only a new file; "D": deleted when closed.
        if (std::FILE* file = ::_wfopen(path.c_str(), L"w+bxD")) return file;
    }
    return nullptr;
#else
    return std::tmpfile();
#endif
}

}  // namespace q3al::test
