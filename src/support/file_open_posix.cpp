#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "support/file_open.h"

namespace q3al {

namespace {

bool is_there_but_not_regular(const std::filesystem::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode);
}

}  // namespace

opened_file open_without_blocking(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        // A socket refuses to be opened at all (ENXIO): it is there, and it is no file to read.
        if (is_there_but_not_regular(path)) return {};
        return {nullptr, error};
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        const int error = errno;
        ::close(fd);
        return {nullptr, error};
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        return {};
    }
    // A regular file's reads never wait; the flag is cleared so that the stream reads it plainly.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags != -1) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    std::FILE* stream = ::fdopen(fd, "rb");
    if (stream == nullptr) {
        const int error = errno;
        ::close(fd);
        return {nullptr, error};
    }
    return {stream, 0, static_cast<std::uintmax_t>(info.st_size)};
}

}  // namespace q3al
