#include "shell/instance_lock.h"

#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "shell/lock_queries.h"
#include "support/diagnostics.h"
#include "support/files.h"
#include "support/text.h"

namespace q3al {

lock_step_hook lock_step_for_tests = nullptr;

namespace {

// Each round ends with the lock or with another instance, unless the file is removed or replaced
// under the launcher's hands; it gives up when that keeps happening.
constexpr int MAX_ROUNDS = 20;

std::optional<std::string> environment_value(const char* name) {
    auto value = environment_variable(name);
    if (!value || value->empty()) return std::nullopt;
    return value;
}

std::filesystem::path lock_file_name(const std::string& base_name) {
    return utf8_path(base_name + "_" + lock_login_name() + ".lock");
}

void step(const char* name) {
    if (lock_step_for_tests != nullptr) lock_step_for_tests(name);
}

// A launcher that predates the system's lock writes its process ID without taking the lock; a
// live launcher named in the file therefore still holds it. Any other process there (an ID
// reused since its launcher ended) leaves it stale.
bool named_launcher_runs(int fd) {
    try {
        const auto pid = parse_lock_content(read_all(fd));
        return pid && *pid != own_process_id() && process_is_launcher(*pid);
    } catch (const std::system_error&) {
        return false;
    }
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

std::string lock_dir() {
    if (auto dir = runtime_dir()) return *dir;
    return lock_temp_dir();
}

std::string lock_file_path(const std::string& base_name) {
    return utf8_text(utf8_path(lock_dir()) / lock_file_name(base_name));
}

std::optional<long long> parse_lock_content(const std::string& content) {
    std::string_view text = trim(content);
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

namespace {

// What trying the lock at one path came to: the lock (descriptor), another instance (nothing), or
// something in the lock's place that is no lock of this user's.
struct lock_outcome {
    std::optional<int> fd;
    std::optional<lock_place> blocked;
};

// The system decides who holds the lock, so a launcher that died never blocks the next one and two
// launchers starting together never both get it. The file is kept (a stale one is taken over as
// it is) and holds the owner's process ID for people and for older launchers.
lock_outcome lock_at(const std::string& path) {
    for (int round = 0; round < MAX_ROUNDS; ++round) {
        const lock_attempt attempt = open_lock_file(path);
        if (attempt.place == lock_place::own_link) {
            // A link of the user's own in the lock's place (one that leads nowhere blocked every
            // start before): stale.
            remove_file(path);
            continue;
        }
        if (attempt.place == lock_place::foreign || attempt.place == lock_place::not_regular) {
            return {std::nullopt, attempt.place};
        }
        if (!attempt.fd) return {};
        const int fd = *attempt.fd;
        step("opened");
        if (!take_lock(fd)) {
            close_descriptor(fd);
            return {};
        }
        step("locked");
        // The launcher before may have released the lock, removing the file, between the opening
        // and the lock: this lock is then on a file nobody else will open.
        if (!path_names_file(path, fd)) {
            close_descriptor(fd);
            continue;
        }
        if (named_launcher_runs(fd)) {
            close_descriptor(fd);
            return {};
        }
        step("checked");
        try {
            replace_content(fd, std::to_string(own_process_id()));
        } catch (...) {
            unlock_and_remove(fd, path);
            throw;
        }
        return {fd, std::nullopt};
    }
    return {};
}

std::string what_is_there(lock_place place) {
    return place == lock_place::foreign ? "belongs to another user" : "is not a regular file";
}

}  // namespace

// Where something that is no lock of this user's holds the lock's place (another user can plant
// one in a shared temporary folder), it is left alone, named for what it is, and the lock goes to
// a folder of the user's own.
std::pair<std::optional<int>, std::string> acquire_single_instance(const std::string& base_name,
                                                                   line_output& output) {
    const std::string path = lock_file_path(base_name);
    const lock_outcome outcome = lock_at(path);
    if (!outcome.blocked) return {outcome.fd, path};
    const std::string own_dir = private_lock_dir(lock_temp_dir());
    output.print("[DEBUG] The lock file " + path + " " + what_is_there(*outcome.blocked) +
                 "; the lock is kept in " + own_dir + " instead");
    const std::string own_path = utf8_text(utf8_path(own_dir) / lock_file_name(base_name));
    const lock_outcome own = lock_at(own_path);
    if (own.blocked) throw std::runtime_error(own_path + " " + what_is_there(*own.blocked));
    return {own.fd, own_path};
}

void release_single_instance(std::optional<int> fd, const std::string& path) noexcept {
    if (fd) unlock_and_remove(*fd, path);
}

}  // namespace q3al
