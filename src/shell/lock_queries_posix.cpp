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
#include <stdexcept>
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

std::optional<std::string> runtime_dir() {
    const char* dir = std::getenv("XDG_RUNTIME_DIR");
    struct stat info {};
    if (dir == nullptr || dir[0] != '/' || ::stat(dir, &info) != 0) return std::nullopt;
    const bool private_folder =
        S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 077) == 0;
    if (!private_folder || ::access(dir, W_OK | X_OK) != 0) return std::nullopt;
    return std::string(dir);
}

std::string private_lock_dir(const std::string& temp_dir) {
    const std::string dir = temp_dir + "/q3a-launcher-" + std::to_string(::geteuid());
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) throw_errno("cannot create " + dir);
    // Opened without following a link, so that what is checked is what is used.
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat info {};
    const bool checked = fd >= 0 && ::fstat(fd, &info) == 0;
    if (checked && info.st_uid == ::geteuid()) (void)::fchmod(fd, 0700);  // the user's own: closed
    if (fd >= 0) ::close(fd);
    if (!checked) throw std::runtime_error(dir + " is not a folder");
    if (info.st_uid != ::geteuid()) throw std::runtime_error(dir + " belongs to another user");
    return dir;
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

namespace {

// What is in the lock's place, other than the user's own regular file.
std::optional<lock_place> obstacle(const struct stat& info) {
    if (S_ISLNK(info.st_mode)) {
        return info.st_uid == ::geteuid() ? lock_place::own_link : lock_place::foreign;
    }
    if (info.st_uid != ::geteuid()) return lock_place::foreign;
    if (!S_ISREG(info.st_mode)) return lock_place::not_regular;
    return std::nullopt;
}

}  // namespace

lock_attempt open_lock_file(const std::string& path) {
    // What is there is looked at first, so that a FIFO or a device is never opened.
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0) {
        if (const auto place = obstacle(info)) return {std::nullopt, *place};
    }
    // O_NOFOLLOW: a link in the lock's place is never followed; O_NONBLOCK and O_NOCTTY: what is
    // put there after the look cannot hold the opening or become a terminal, and the look after
    // the opening tells. The file is the user's alone (0600): it holds no more than a process ID,
    // and nobody else has anything to do with it. A stale file taken over gets the same mode.
    const int fd = ::open(path.c_str(),
                          O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
    if (fd < 0) {
        const int error = errno;
        if (::lstat(path.c_str(), &info) == 0) {
            if (const auto place = obstacle(info)) return {std::nullopt, *place};
        }
        errno = error;
        throw_errno("cannot create " + path);
    }
    if (::fstat(fd, &info) != 0) {
        const int error = errno;
        ::close(fd);
        errno = error;
        throw_errno("cannot look at " + path);
    }
    if (const auto place = obstacle(info)) {
        ::close(fd);
        return {std::nullopt, *place};
    }
    (void)::fchmod(fd, 0600);
    return {fd, lock_place::usable};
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
