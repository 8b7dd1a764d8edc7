/*
 * Keeps a second launcher of the same user from starting by means of a lock file that holds the
 * process ID of its owner. The path is built from a temporary folder, a base name and the login
 * name, so two launchers exclude each other only when they arrive at the same folder and login.
 * Taking the lock judges any file already there by the process it names, clears it away when that
 * process is gone, and then creates a new one exclusively. The descriptor and path handed back are
 * what the release needs later.
 */
#include "launcher/instance_lock.h"

#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <system_error>

#include "launcher/lock_queries.h"
#include "state/text.h"

namespace q3al {

namespace {

// A lock file holds a process ID; anything longer is garbage and need not be read whole.
constexpr std::streamsize MAX_LOCK_CONTENT = 4096;

// A variable set to the empty string counts as unset, so the search moves on to the next name.
std::optional<std::string> environment_value(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') return std::nullopt;
    return std::string(value);
}

std::optional<std::string> read_lock_content(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    // One byte more than the limit is asked for, so that a file of exactly 4096 bytes is told from
    // a longer one: 4097 bytes read means too long.
    std::string content(MAX_LOCK_CONTENT + 1, '\0');
    in.read(content.data(), MAX_LOCK_CONTENT + 1);
    // A file shorter than the buffer sets the end and fail bits, which is the normal case; only
    // bad() marks a real read error.
    if (in.bad()) return std::nullopt;
    content.resize(static_cast<std::size_t>(in.gcount()));
    if (content.size() > static_cast<std::size_t>(MAX_LOCK_CONTENT)) return std::nullopt;
    return content;
}

// An error while looking counts as "not there"; the exclusive creation that follows then has the
// last word.
bool exists(const std::string& path) {
    std::error_code error;
    return std::filesystem::exists(path, error);
}

}  // namespace

std::string lock_temp_dir() {
    for (const char* name : {"TMPDIR", "TEMP", "TMP"}) {
        const auto dir = environment_value(name);
        if (dir && is_usable_dir(*dir)) return *dir;
    }
    for (const std::string& dir : default_temp_dirs()) {
        if (is_usable_dir(dir)) return dir;
    }
    throw std::runtime_error("no usable temporary directory");
}

std::string lock_login_name() {
    for (const char* name : {"LOGNAME", "USER", "LNAME", "USERNAME"}) {
        if (auto login = environment_value(name)) return *login;
    }
    if (auto login = login_name_from_user_database()) return *login;
    throw std::runtime_error("cannot tell the user's login name");
}

// With the folder /tmp, the base name "x" and the login "player" this gives /tmp/x_player.lock.
std::string lock_file_path(const std::string& base_name) {
    return (std::filesystem::path(lock_temp_dir()) / (base_name + "_" + lock_login_name() + ".lock"))
        .string();
}

// Accepts one whole decimal number with an optional sign: "+12" gives 12 and "-5" gives -5, while
// "+-5", "12a" and empty text give nothing. Zero and negative results are left to process_exists,
// which finds no process for them.
std::optional<long long> parse_lock_content(const std::string& content) {
    std::string_view text = trim(content);
    // from_chars takes a minus sign but no plus sign, so the plus is removed by hand; the check
    // after it keeps "+-5" from passing as -5.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && text.front() == '-') return std::nullopt;
    }
    long long pid = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), pid);
    if (error == std::errc::result_out_of_range) {
        // Far beyond any process ID: a number all the same, naming no process.
        const bool digits_only = end == text.data() + text.size();
        return digits_only ? std::optional<long long>(0) : std::nullopt;
    }
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return pid;
}

// Returns the open descriptor with the path when the lock is taken, or no descriptor when another
// instance holds it. Other failures are thrown.
std::pair<std::optional<int>, std::string> acquire_single_instance(const std::string& base_name) {
    const std::string path = lock_file_path(base_name);

    if (exists(path)) {
        const auto content = read_lock_content(path);
        const auto pid = content ? parse_lock_content(*content) : std::nullopt;
        if (pid && process_exists(*pid)) return {std::nullopt, path};
        // A stale lock (its launcher is gone) or one that cannot be read: take it over. If it
        // cannot be deleted, the exclusive creation below reports another instance.
        remove_file(path);
    }

    int fd = -1;
    try {
        fd = create_exclusive(path);
    } catch (const std::system_error& e) {
        if (e.code() == std::errc::file_exists) return {std::nullopt, path};
        throw;
    }
    try {
        write_all(fd, std::to_string(own_process_id()));
    } catch (...) {
        // Without its process ID the file would say nothing about its owner, so it is taken away
        // again before the error goes on.
        close_descriptor(fd);
        remove_file(path);
        throw;
    }
    return {fd, path};
}

// The descriptor is closed first because Windows does not delete a file that is still open this
// way. The path is deleted even when `fd` is empty, so call this only for a lock that was
// acquired.
void release_single_instance(std::optional<int> fd, const std::string& path) noexcept {
    if (fd) close_descriptor(*fd);
    remove_file(path);
}

}  // namespace q3al
