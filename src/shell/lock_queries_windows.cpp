#include <windows.h>
#include <io.h>
#include <fcntl.h>
#include <lmcons.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cwctype>
#include <system_error>

#include "shell/lock_queries.h"
#include "support/windows_text.h"

namespace q3al {

std::optional<std::string> environment_variable(const char* name) {
    const wchar_t* value = ::_wgetenv(widen(name).c_str());
    if (value == nullptr) return std::nullopt;
    return narrow(value);
}

std::vector<std::string> default_temp_dirs() {
    std::vector<std::string> dirs;
    wchar_t buffer[MAX_PATH + 1];
    const DWORD length = ::GetTempPathW(MAX_PATH + 1, buffer);
    if (length > 0 && length <= MAX_PATH) dirs.push_back(narrow(buffer));
    for (const char* dir : {"C:\\TEMP", "C:\\TMP", "\\TEMP", "\\TMP", "."}) dirs.emplace_back(dir);
    return dirs;
}

// A folder's READONLY attribute does not keep anyone from creating files in it (Windows ignores
// it for folders; Explorer uses it to mark customised ones), so only existence is asked here.
bool is_usable_dir(const std::string& path) {
    if (path.empty()) return false;
    const DWORD attributes = ::GetFileAttributesW(widen(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The temporary folder is the user's own on Windows (under the profile), and the lock opened there
// is never another user's.
std::optional<std::string> runtime_dir() { return std::nullopt; }

std::string private_lock_dir(const std::string& temp_dir) {
    const std::wstring folder = widen(temp_dir) + L"\\q3a-launcher";
    if (!::CreateDirectoryW(folder.c_str(), nullptr)) {
        const DWORD error = ::GetLastError();
        if (error != ERROR_ALREADY_EXISTS) {
            throw std::system_error(static_cast<int>(error), std::system_category(),
                                    "cannot create " + narrow(folder));
        }
    }
    return narrow(folder);
}

std::optional<std::string> login_name_from_user_database() {
    wchar_t buffer[UNLEN + 1];
    DWORD size = UNLEN + 1;
    if (!::GetUserNameW(buffer, &size)) return std::nullopt;
    return narrow(buffer);
}

bool process_exists(long long pid) {
    if (pid <= 0 || pid > 0xFFFFFFFFLL) return false;
    // Waiting on the process needs SYNCHRONIZE besides the query right.
    HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
    if (process == nullptr) return ::GetLastError() == ERROR_ACCESS_DENIED;
    // A process that has ended but whose ID is still held open by someone counts as ended.
    DWORD code = 0;
    const bool running = ::GetExitCodeProcess(process, &code) && code == STILL_ACTIVE &&
                         ::WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    ::CloseHandle(process);
    return running;
}

namespace {

// The file name of the program a process runs, in upper case; nothing when it cannot be asked.
std::optional<std::wstring> program_file_name(HANDLE process) {
    wchar_t buffer[MAX_PATH * 2];
    DWORD size = MAX_PATH * 2;
    if (!::QueryFullProcessImageNameW(process, 0, buffer, &size)) return std::nullopt;
    std::wstring path(buffer, size);
    std::wstring name = path.substr(path.find_last_of(L"\\/") + 1);
    for (wchar_t& c : name) c = static_cast<wchar_t>(::towupper(c));
    return name;
}

}  // namespace

bool process_is_launcher(long long pid) {
    if (!process_exists(pid)) return false;
    HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
    if (process == nullptr) return true;  // there, but not to be asked: it counts, as it always did
    const auto theirs = program_file_name(process);
    ::CloseHandle(process);
    return !theirs || theirs == program_file_name(::GetCurrentProcess());
}

long long own_process_id() { return ::GetCurrentProcessId(); }

// Opened with exclusive sharing (others may only read): the opening itself is the lock, which
// the system gives up when its holder ends. A launcher that predates this opened the file with
// full sharing for writing, so its file cannot be opened this way either while it runs.
lock_attempt open_lock_file(const std::string& path) {
    HANDLE file = ::CreateFileW(widen(path).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED || error == ERROR_LOCK_VIOLATION) {
            return {std::nullopt, lock_place::held};
        }
        throw std::system_error(static_cast<int>(error), std::system_category(), "cannot create " + path);
    }
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(file), _O_RDWR | _O_BINARY);
    if (fd < 0) {
        ::CloseHandle(file);
        throw std::system_error(EMFILE, std::generic_category(), "cannot create " + path);
    }
    return {fd, lock_place::usable};
}

bool take_lock(int) { return true; }

// Nobody may remove or replace the file while it is open without delete sharing.
bool path_names_file(const std::string&, int) { return true; }

std::string read_all(int fd) {
    if (::_lseeki64(fd, 0, SEEK_SET) < 0) throw std::system_error(errno, std::generic_category(), "seek");
    std::string content;
    char buffer[512];
    for (;;) {
        const int n = ::_read(fd, buffer, sizeof buffer);
        if (n < 0) throw std::system_error(errno, std::generic_category(), "read");
        if (n == 0 || content.size() > 4096) return content;
        content.append(buffer, static_cast<std::size_t>(n));
    }
}

void replace_content(int fd, const std::string& text) {
    if (::_chsize_s(fd, 0) != 0 || ::_lseeki64(fd, 0, SEEK_SET) < 0) {
        throw std::system_error(errno, std::generic_category(), "truncate");
    }
    std::size_t done = 0;
    while (done < text.size()) {
        const int n = ::_write(fd, text.data() + done, static_cast<unsigned>(text.size() - done));
        if (n < 0) throw std::system_error(errno, std::generic_category(), "write");
        done += static_cast<std::size_t>(n);
    }
}

// Closed first: the file cannot be removed while it is open. A launcher that opens it in between
// holds it without delete sharing, so the removal then fails and its lock stays.
void unlock_and_remove(int fd, const std::string& path) noexcept {
    ::_close(fd);
    ::DeleteFileW(widen(path).c_str());
}

void close_descriptor(int fd) noexcept { ::_close(fd); }

bool remove_file(const std::string& path) noexcept { return ::_wunlink(widen(path).c_str()) == 0; }

}  // namespace q3al
