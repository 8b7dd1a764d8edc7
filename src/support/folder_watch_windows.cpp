#include <windows.h>

#include <algorithm>
#include <array>
#include <system_error>

#include "support/folder_watch.h"

namespace q3al {

namespace {

// A file made, renamed, removed or written (its time or size), or a folder made or removed.
constexpr DWORD CHANGES = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME |
                          FILE_NOTIFY_CHANGE_LAST_WRITE | FILE_NOTIFY_CHANGE_SIZE;

[[noreturn]] void fail(const char* what) {
    throw std::system_error(static_cast<int>(GetLastError()), std::system_category(), what);
}

// One folder, with its read of changes always under way.
struct folder_notices {
    HANDLE folder = INVALID_HANDLE_VALUE;
    HANDLE done = nullptr;
    OVERLAPPED read{};
    alignas(DWORD) std::array<char, 4096> buffer{};

    ~folder_notices() {
        if (folder != INVALID_HANDLE_VALUE) {
            // The system writes into the buffer until the read is cancelled and has ended.
            CancelIoEx(folder, &read);
            DWORD ignored = 0;
            GetOverlappedResult(folder, &read, &ignored, TRUE);
            CloseHandle(folder);
        }
        if (done != nullptr) CloseHandle(done);
    }

    bool open(const std::filesystem::path& path) {
        folder =
            CreateFileW(path.c_str(), FILE_LIST_DIRECTORY,
                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr);
        if (folder == INVALID_HANDLE_VALUE) return false;
        done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        return done != nullptr && read_next();
    }

    bool read_next() {
        ResetEvent(done);
        read = OVERLAPPED{};
        read.hEvent = done;
        return ReadDirectoryChangesW(folder, buffer.data(), static_cast<DWORD>(buffer.size()),
                                     FALSE, CHANGES, nullptr, &read, nullptr) != 0;
    }
};

}  // namespace

struct folder_watch::system_watch {
    HANDLE stop = nullptr;
    std::vector<std::unique_ptr<folder_notices>> folders;

    ~system_watch() {
        folders.clear();
        if (stop != nullptr) CloseHandle(stop);
    }
};

folder_watch::folder_watch() : system_(std::make_unique<system_watch>()) {
    // Manual reset: once stopped, every later wait ends at once too.
    system_->stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (system_->stop == nullptr) fail("CreateEventW");
}

folder_watch::~folder_watch() = default;

// The size and the time of the last write are told at every watch: the music folder's watch wakes
// at a write under way as well, and looks again.
void folder_watch::watch(const std::vector<std::filesystem::path>& folders, bool) {
    system_->folders.clear();
    for (const std::filesystem::path& path : folders) {
        auto notices = std::make_unique<folder_notices>();
        if (notices->open(path)) system_->folders.push_back(std::move(notices));
    }
}

folder_watch::notice folder_watch::wait(std::optional<std::chrono::milliseconds> limit) {
    std::vector<HANDLE> handles{system_->stop};
    for (const auto& f : system_->folders) handles.push_back(f->done);
    const DWORD timeout =
        limit ? static_cast<DWORD>(std::max<long long>(0, limit->count())) : INFINITE;
    const DWORD woken =
        WaitForMultipleObjects(static_cast<DWORD>(handles.size()), handles.data(), FALSE, timeout);
    if (woken == WAIT_TIMEOUT) return notice::quiet;
    if (woken == WAIT_FAILED) fail("WaitForMultipleObjects");
    if (woken == WAIT_OBJECT_0) return notice::stopped;
    // Every folder that told of a change reads on; one whose read cannot go on (the folder
    // removed) is left out until the next watch().
    std::erase_if(system_->folders, [](const std::unique_ptr<folder_notices>& f) {
        if (WaitForSingleObject(f->done, 0) != WAIT_OBJECT_0) return false;
        DWORD ignored = 0;
        return !GetOverlappedResult(f->folder, &f->read, &ignored, FALSE) || !f->read_next();
    });
    return notice::changed;
}

void folder_watch::stop() { SetEvent(system_->stop); }

}  // namespace q3al
