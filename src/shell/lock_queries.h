// What the instance lock needs to ask the operating system.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace q3al {

// An environment variable's value as UTF-8; nothing when it is not set. On Windows it is read as
// UTF-16, so that user names and folders outside the ANSI code page arrive intact.
std::optional<std::string> environment_variable(const char* name);

// The platform's own temporary folders, tried in order when no environment variable names one.
std::vector<std::string> default_temp_dirs();

// Whether the folder exists and the launcher may create files in it.
bool is_usable_dir(const std::string& path);

// The user's own runtime folder ($XDG_RUNTIME_DIR), where no other user can reach the lock: only
// when it is an absolute path to a folder of the user's, closed to everyone else (mode 0700), that
// the launcher may create files in. Nothing where it is not so, or on Windows.
std::optional<std::string> runtime_dir();

// A folder of the user's own inside `temp_dir`, for the lock when another user holds its usual
// place: "q3a-launcher-<user ID>", made with mode 0700 when it is missing. Used only once it is
// known to be a folder (not a link) that belongs to the user and is closed to everyone else.
// Throws std::runtime_error saying what is in its place otherwise.
std::string private_lock_dir(const std::string& temp_dir);

// The name the user database gives the process's user; nothing when it has none.
std::optional<std::string> login_name_from_user_database();

// Whether a process with this ID exists. IDs of 0 or below name no process.
bool process_exists(long long pid);

// Whether a process with this ID exists and runs the same program as this one (a launcher).
bool process_is_launcher(long long pid);

long long own_process_id();

// What is in the lock file's place.
enum class lock_place {
    usable,       // the user's own regular file, now open
    held,         // (Windows) a file opened by a running launcher
    own_link,     // a symbolic link of the user's own (not followed): a stale lock
    foreign,      // something that belongs to another user
    not_regular,  // the user's own folder, FIFO, socket or device
};

// What opening the lock file found.
struct lock_attempt {
    // Open for reading and writing, where the place is usable.
    std::optional<int> fd;
    lock_place place = lock_place::usable;
};

// Opens the lock file, creating it when it is missing (mode 0600 on POSIX, the user's alone). What
// is not the user's own regular file is never opened for good, never followed, and never blocks
// the opening. On Windows the opening is already the lock (exclusive sharing). Throws
// std::system_error when it cannot be opened for another reason.
lock_attempt open_lock_file(const std::string& path);

// Takes the system's lock on the open file without waiting; false when another process holds it.
// An advisory lock on POSIX, which the system gives up when its holder ends, however it ends.
bool take_lock(int fd);

// Whether `path` still leads to the open file `fd` (a releasing launcher may have removed it
// between the opening and the lock).
bool path_names_file(const std::string& path, int fd);

// The file's content from the start (at most a few KiB: a process ID is short); throws
// std::system_error.
std::string read_all(int fd);
// The file's content replaced by `text`; throws std::system_error.
void replace_content(int fd, const std::string& text);

// Gives up the lock held on `fd` and removes its file, never a file that another launcher has put
// at `path` meanwhile.
void unlock_and_remove(int fd, const std::string& path) noexcept;
void close_descriptor(int fd) noexcept;
bool remove_file(const std::string& path) noexcept;

}  // namespace q3al
