/*
 * Answers the instance lock's questions with POSIX calls: where a temporary file can go, who the
 * user is, whether a process is alive, and how to create, fill and delete the lock file. Failures
 * to create or write are thrown with errno in the generic category, so that EEXIST compares equal
 * to std::errc::file_exists, which the lock relies on to recognise another instance.
 */
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <system_error>

#include "launcher/lock_queries.h"

namespace q3al {

std::vector<std::string> default_temp_dirs() { return {"/tmp", "/var/tmp", "/usr/tmp", "."}; }

// Creating a file in a folder takes both write and search permission on it.
bool is_usable_dir(const std::string& path) {
    struct stat info {};
    return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
           ::access(path.c_str(), W_OK | X_OK) == 0;
}

std::optional<std::string> login_name_from_user_database() {
    const struct passwd* entry = ::getpwuid(::getuid());
    if (entry == nullptr || entry->pw_name == nullptr) return std::nullopt;
    // getpwuid returns storage that a later call may overwrite, hence the copy.
    return std::string(entry->pw_name);
}

bool process_exists(long long pid) {
    // kill gives 0 and negative IDs a meaning of their own (process groups, or every process), and
    // a value above INT_MAX would be cut down by the cast: 4294967297 would become 1.
    if (pid <= 0 || pid > INT_MAX) return false;
    // Signal 0 only asks; EPERM means the process is there but belongs to someone else.
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

long long own_process_id() { return ::getpid(); }

int create_exclusive(const std::string& path) {
    // 0777 less the file-creation mask; O_EXCL also refuses to follow a link placed there.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0777);
    if (fd < 0) throw std::system_error(errno, std::generic_category(), "cannot create " + path);
    return fd;
}

// write may take only part of the text, so `done` moves on by what was accepted; a call
// interrupted by a signal is simply repeated.
void write_all(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw std::system_error(errno, std::generic_category(), "write");
        }
        done += static_cast<std::size_t>(n);
    }
}

void close_descriptor(int fd) noexcept { ::close(fd); }

bool remove_file(const std::string& path) noexcept { return ::unlink(path.c_str()) == 0; }

}  // namespace q3al
