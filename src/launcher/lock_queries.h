// What the instance lock needs to ask the operating system.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace q3al {

// The platform's own temporary folders, tried in order when no environment variable names one.
std::vector<std::string> default_temp_dirs();

// Whether the folder exists and the launcher may create files in it.
bool is_usable_dir(const std::string& path);

// The name the user database gives the process's user; nothing when it has none.
std::optional<std::string> login_name_from_user_database();

// Whether a process with this ID exists. IDs of 0 or below name no process.
bool process_exists(long long pid);

long long own_process_id();

// Creates the file only if nothing exists at `path`, for reading and writing; returns its
// descriptor. Throws std::system_error; the code is std::errc::file_exists when something was
// there.
int create_exclusive(const std::string& path);

void write_all(int fd, const std::string& text);  // throws std::system_error
void close_descriptor(int fd) noexcept;
bool remove_file(const std::string& path) noexcept;

}  // namespace q3al
