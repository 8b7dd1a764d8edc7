// Opening an outside file without waiting on it: a FIFO with no writer, a terminal or a device
// must never hold a reading thread. Only regular files are opened.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>

namespace q3al {

// What an open came to: a stream on a regular file and its size; or, with no stream, the system's
// error number, or none (0) when something is there that is not a regular file.
struct opened_file {
    std::FILE* stream = nullptr;
    int error = 0;
    std::uintmax_t size = 0;
};

// The platform's open: never waits for a writer, never takes a terminal as the controlling one.
opened_file open_without_blocking(const std::filesystem::path& path);

}  // namespace q3al
