/*
 * Opens a path through Win32, turns away what is not a disk file, and passes ownership from handle
 * to descriptor to stream, with failures given as errno values.
 */
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>

#include "support/file_open.h"

namespace q3al {

namespace {

int error_number_of(DWORD error) {
    switch (error) {
        // failure_of treats ENOENT as a possibly missing file, so only codes about the name or
        // path map to it.
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
            return ENOENT;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
            return EACCES;
        default:
            return EIO;
    }
}

}  // namespace

opened_file open_without_blocking(const std::filesystem::path& path) {
    std::error_code ignored;
    // CreateFileW would refuse a directory with access denied; checking first returns error 0,
    // meaning not a regular file.
    if (std::filesystem::is_directory(path, ignored)) return {};
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return {nullptr, error_number_of(GetLastError())};
    // A pipe or a device (a console, a serial port) is no file to read.
    LARGE_INTEGER size{};
    if (GetFileType(file) != FILE_TYPE_DISK || !GetFileSizeEx(file, &size)) {
        CloseHandle(file);
        return {};
    }
    // On success the descriptor owns the handle, so the later failure path calls only _close;
    // CloseHandle as well would close it twice.
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_RDONLY | _O_BINARY);
    if (fd == -1) {
        CloseHandle(file);
        return {nullptr, EIO};
    }
    std::FILE* stream = _fdopen(fd, "rb");
    if (stream == nullptr) {
        _close(fd);
        return {nullptr, EIO};
    }
    return {stream, 0, static_cast<std::uintmax_t>(size.QuadPart)};
}

}  // namespace q3al
