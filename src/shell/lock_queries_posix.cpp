#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <system_error>

#include "shell/lock_queries.h"

namespace q3al {

namespace {

[[noreturn]] void throw_errno(const std::string& what) {
    throw std::system_error(errno, std::generic_category(), what);
}

// The program a process runs, as the system names it ("q3a-launcher").
std::optional<std::string> program_name(const std::string& pid) {
    std::ifstream in("/proc/" + pid + "/comm");
    std::string name;
    if (!in || !std::getline(in, name)) return std::nullopt;
    return name;
}

}  // namespace

std::optional<std::string> environment_variable(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

std::vector<std::string> default_temp_dirs() { return {"/tmp", "/var/tmp", "/usr/tmp", "."}; }

bool is_usable_dir(const std::string& path) {
    struct stat info {};
    return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
           ::access(path.c_str(), W_OK | X_OK) == 0;
}

std::optional<std::string> login_name_from_user_database() {
    const struct passwd* entry = ::getpwuid(::getuid());
    if (entry == nullptr || entry->pw_name == nullptr) return std::nullopt;
    return std::string(entry->pw_name);
}

bool process_exists(long long pid) {
    if (pid <= 0 || pid > INT_MAX) return false;
    // Signal 0 only asks; EPERM means the process is there but belongs to someone else.
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

bool process_is_launcher(long long pid) {
    if (!process_exists(pid)) return false;
    const auto theirs = program_name(std::to_string(pid));
    // Where the system does not tell, a live process counts, as it always did.
    if (!theirs) return true;
    return theirs == program_name("self");
}

long long own_process_id() { return ::getpid(); }

lock_attempt open_lock_file(const std::string& path) {
    // O_NOFOLLOW: a link in the lock's place is never followed. The file is the user's alone
    // (0600): it holds no more than a process ID, and nobody else has anything to do with it. A
    // stale file taken over gets the same mode; where it is not the launcher's to change, the
    // lock still works.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
        (void)::fchmod(fd, 0600);
        return {fd, false};
    }
    if (errno == ELOOP) return {std::nullopt, true};
    if (errno == EISDIR || errno == EACCES || errno == EPERM) return {std::nullopt, false};
    throw_errno("cannot create " + path);
}

bool take_lock(int fd) {
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EINTR) return false;
    }
    return true;
}

bool path_names_file(const std::string& path, int fd) {
    struct stat by_path {}, by_fd {};
    return ::lstat(path.c_str(), &by_path) == 0 && ::fstat(fd, &by_fd) == 0 && by_path.st_dev == by_fd.st_dev &&
           by_path.st_ino == by_fd.st_ino;
}

std::string read_all(int fd) {
    std::string content;
    char buffer[512];
    for (off_t offset = 0;;) {
        const ssize_t n = ::pread(fd, buffer, sizeof buffer, offset);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw_errno("read");
        }
        if (n == 0) return content;
        content.append(buffer, static_cast<std::size_t>(n));
        offset += n;
        if (content.size() > 4096) return content;  // garbage; a process ID is short
    }
}

void replace_content(int fd, const std::string& text) {
    if (::ftruncate(fd, 0) != 0) throw_errno("truncate");
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::pwrite(fd, text.data() + done, text.size() - done, static_cast<off_t>(done));
        if (n < 0) {
            if (errno == EINTR) continue;
            throw_errno("write");
        }
        done += static_cast<std::size_t>(n);
    }
}

// Removed while the lock is still held: a launcher that opens the file meanwhile finds, once it has
// the lock, that the path no longer leads to it, and starts again.
void unlock_and_remove(int fd, const std::string& path) noexcept {
    if (path_names_file(path, fd)) ::unlink(path.c_str());
    ::close(fd);
}

void close_descriptor(int fd) noexcept { ::close(fd); }

bool remove_file(const std::string& path) noexcept { return ::unlink(path.c_str()) == 0; }

}  // namespace q3al
