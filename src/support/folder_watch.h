// The system's notices of changes in a few folders: inotify on Linux, ReadDirectoryChangesW on
// Windows. A thread that waits here costs nothing until something changes, where looking every
// second would wake the whole process every second for hours.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

namespace q3al {

// How many times a watcher looks again for the nearest folders that stand, after watching those it
// found: a folder made meanwhile would tell nobody. Each round is a level deeper.
inline constexpr int MAX_ARM_ROUNDS = 8;

class folder_watch {
  public:
    // Throws std::system_error when the system gives no notices (a limit of watches reached).
    folder_watch();
    ~folder_watch();
    folder_watch(const folder_watch&) = delete;
    folder_watch& operator=(const folder_watch&) = delete;

    // Watches these folders, in place of those watched before: an entry in one of them made,
    // written and closed, renamed in or out, or removed; the folder itself removed or renamed.
    // With `writes`, each write to a file in them too (a log that grows while its writer holds it
    // open; on Windows every watch tells of writes). A folder that cannot be watched (gone
    // meanwhile, or not there yet) is left out.
    void watch(const std::vector<std::filesystem::path>& folders, bool writes = false);

    enum class notice { changed, quiet, stopped };
    // Waits until something changes in a watched folder (changed), `limit` has passed (quiet; no
    // limit waits for good), or stop() has been called (stopped). A change told before the call and
    // not waited for yet counts.
    notice wait(std::optional<std::chrono::milliseconds> limit = std::nullopt);
    // Ends every wait, now and later; from any thread.
    void stop();

  private:
    struct system_watch;
    std::unique_ptr<system_watch> system_;
};

}  // namespace q3al
