#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <system_error>

#include "support/folder_watch.h"

namespace q3al {

namespace {

// What makes a playlist file or a music file appear, change or go: a rename over the file shows as
// a move into the folder, an editor's save as a close after writing (a copy of a large file is
// told once, at its end, not at each of its writes).
constexpr std::uint32_t CHANGES = IN_CREATE | IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM |
                                  IN_DELETE | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF |
                                  IN_ONLYDIR;

[[noreturn]] void fail(const char* what) {
    throw std::system_error(errno, std::generic_category(), what);
}

}  // namespace

struct folder_watch::system_watch {
    int notices = -1;
    int stop = -1;
    std::vector<int> watches;

    ~system_watch() {
        if (notices >= 0) ::close(notices);
        if (stop >= 0) ::close(stop);
    }

    // Takes every notice waiting; true when one tells of a change. A watch this object removed
    // itself leaves an IN_IGNORED notice alone, which is no change.
    bool drain() {
        alignas(inotify_event) char buffer[4096];
        bool changed = false;
        for (;;) {
            const ssize_t got = ::read(notices, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) return changed;
            for (ssize_t at = 0; at < got;) {
                const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
                if (e->mask != IN_IGNORED) changed = true;
                at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
            }
        }
    }
};

folder_watch::folder_watch() : system_(std::make_unique<system_watch>()) {
    system_->notices = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (system_->notices < 0) fail("inotify_init1");
    system_->stop = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (system_->stop < 0) fail("eventfd");
}

folder_watch::~folder_watch() = default;

void folder_watch::watch(const std::vector<std::filesystem::path>& folders, bool writes) {
    // The new watches first: a folder watched before keeps its watch, and tells nothing of the
    // change.
    std::vector<int> now;
    for (const std::filesystem::path& folder : folders) {
        const int wd = ::inotify_add_watch(system_->notices, folder.c_str(),
                                           writes ? CHANGES | IN_MODIFY : CHANGES);
        if (wd >= 0) now.push_back(wd);
    }
    for (const int wd : system_->watches) {
        if (std::find(now.begin(), now.end(), wd) == now.end())
            ::inotify_rm_watch(system_->notices, wd);
    }
    system_->watches = std::move(now);
}

folder_watch::notice folder_watch::wait(std::optional<std::chrono::milliseconds> limit) {
    const auto deadline =
        std::chrono::steady_clock::now() + limit.value_or(std::chrono::milliseconds{0});
    for (;;) {
        int timeout = -1;
        if (limit) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            timeout = static_cast<int>(std::max<std::int64_t>(0, left.count()));
        }
        pollfd watched[2] = {{system_->stop, POLLIN, 0}, {system_->notices, POLLIN, 0}};
        const int ready = ::poll(watched, 2, timeout);
        if (ready < 0 && errno != EINTR) fail("poll");
        // The stop stays readable: every later wait ends at once too.
        if (watched[0].revents != 0) return notice::stopped;
        if (watched[1].revents != 0 && system_->drain()) return notice::changed;
        if (ready == 0) return notice::quiet;
    }
}

void folder_watch::stop() {
    const std::uint64_t one = 1;
    while (::write(system_->stop, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

}  // namespace q3al
