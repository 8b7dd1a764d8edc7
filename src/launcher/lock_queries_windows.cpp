/*
 * Answers the same questions for the instance lock through the Windows API and the C runtime's
 * descriptor functions. Paths and names are widened on the way in and narrowed on the way out, as
 * the wide calls are used throughout. Errors from creating and writing carry errno in the generic
 * category, so the lock can compare them with std::errc::file_exists.
 */
#include <windows.h>
#include <io.h>
#include <fcntl.h>
#include <lmcons.h>
#include <sys/stat.h>

#include <cerrno>
#include <system_error>

#include "launcher/lock_queries.h"
#include "state/windows_text.h"

namespace q3al {

std::vector<std::string> default_temp_dirs() {
    std::vector<std::string> dirs;
    wchar_t buffer[MAX_PATH + 1];
    const DWORD length = ::GetTempPathW(MAX_PATH + 1, buffer);
    // GetTempPathW returns 0 on failure and the size it needs when the buffer is too small; in
    // both cases the buffer holds no usable path.
    if (length > 0 && length <= MAX_PATH) dirs.push_back(narrow(buffer));
    for (const char* dir : {"C:\\TEMP", "C:\\TMP", "\\TEMP", "\\TMP", "."}) dirs.emplace_back(dir);
    return dirs;
}

bool is_usable_dir(const std::string& path) {
    if (path.empty()) return false;
    const DWORD attributes = ::GetFileAttributesW(widen(path).c_str());
    // INVALID_FILE_ATTRIBUTES has every bit set, the directory bit included, so it must be ruled
    // out first.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
           !(attributes & FILE_ATTRIBUTE_READONLY);
}

std::optional<std::string> login_name_from_user_database() {
    wchar_t buffer[UNLEN + 1];
    DWORD size = UNLEN + 1;
    if (!::GetUserNameW(buffer, &size)) return std::nullopt;
    return narrow(buffer);
}

bool process_exists(long long pid) {
    // Process IDs are 32-bit here; without the limit the cast would turn 4294967300 into 4 and ask
    // about another process.
    if (pid <= 0 || pid > 0xFFFFFFFFLL) return false;
    // Waiting on the process needs SYNCHRONIZE besides the query right.
    HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
    if (process == nullptr) return ::GetLastError() == ERROR_ACCESS_DENIED;
    // A process that has ended but whose ID is still held open by someone counts as ended.
    DWORD code = 0;
    // STILL_ACTIVE is the ordinary number 259, which a process may also return as its exit code.
    // The wait with no timeout settles it: it times out only while the process is running.
    const bool running = ::GetExitCodeProcess(process, &code) && code == STILL_ACTIVE &&
                         ::WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    ::CloseHandle(process);
    return running;
}

long long own_process_id() { return ::GetCurrentProcessId(); }

// _O_NOINHERIT keeps child processes from inheriting the descriptor, and _O_BINARY has the text
// written without newline translation.
int create_exclusive(const std::string& path) {
    const int fd = ::_wopen(widen(path).c_str(), _O_RDWR | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                            _S_IREAD | _S_IWRITE);
    if (fd < 0) throw std::system_error(errno, std::generic_category(), "cannot create " + path);
    return fd;
}

void write_all(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const int n = ::_write(fd, text.data() + done, static_cast<unsigned>(text.size() - done));
        if (n < 0) throw std::system_error(errno, std::generic_category(), "write");
        done += static_cast<std::size_t>(n);
    }
}

void close_descriptor(int fd) noexcept { ::_close(fd); }

bool remove_file(const std::string& path) noexcept { return ::_wunlink(widen(path).c_str()) == 0; }

}  // namespace q3al
