// One launcher per user: a lock file in the user's runtime folder or the temporary folder,
// holding the owner's process ID.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "support/diagnostics.h"

namespace q3al {

inline constexpr const char* LOCK_BASE_NAME = "q3a_launcher.lock";

// The temporary folder: the first of TMPDIR, TEMP and TMP that names a usable folder, else the
// platform's default one.
std::string lock_temp_dir();

// The first non-empty of LOGNAME, USER, LNAME and USERNAME, else the user database's name.
// Throws std::runtime_error when there is none.
std::string lock_login_name();

// The folder of the lock: the user's runtime folder ($XDG_RUNTIME_DIR) where it is usable and
// closed to other users, else the temporary folder.
std::string lock_dir();

std::string lock_file_path(const std::string& base_name);

// Returns (descriptor, path); no descriptor when another running launcher holds the lock. Where
// the lock's place holds what belongs to another user or is not a regular file, that is said in a
// "[DEBUG] " line on `output` and left alone, and the lock is taken in a folder of the user's own
// in the temporary folder instead (private_lock_dir), whose path is returned. Throws
// std::system_error or std::runtime_error when the file cannot be created for another reason.
std::pair<std::optional<int>, std::string> acquire_single_instance(
    const std::string& base_name, line_output& output = process_output());

// Gives up the lock and deletes the file, if it is still this launcher's own; never fails.
void release_single_instance(std::optional<int> fd, const std::string& path) noexcept;

// Test seam: called between the steps of acquire_single_instance ("opened", "locked", "checked") when set,
// so that a test can widen the moments between them in which another launcher may act.
using lock_step_hook = void (*)(const char* step);
extern lock_step_hook lock_step_for_tests;

// Reads a lock file's content as a process ID: decimal, with surrounding whitespace and a sign
// allowed; nothing when it is not such a number.
std::optional<long long> parse_lock_content(const std::string& content);

}  // namespace q3al
