#include "music/watchers.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "core/playlist.h"
#include "music/playlist_file.h"
#include "support/diagnostics.h"
#include "support/files.h"
#include "support/folder_watch.h"

namespace q3al {

namespace {

constexpr double PLAYLIST_PERIOD = 1.0;

std::optional<std::filesystem::file_time_type> modification_time(const std::string& path) {
    std::error_code error;
    const auto time = std::filesystem::last_write_time(utf8_path(path), error);
    if (error) return std::nullopt;
    return time;
}

// How many entries of the music folder are looked at, at most: enough for any music folder, and a
// bound on a look at a folder that holds something else.
constexpr std::size_t MUSIC_FOLDER_ENTRIES = 10'000;

// What the music folder holds, as a value that changes when a file is put in place, replaced,
// written or removed: the folder's own time and the name, time and size of each entry. Nothing
// when the folder cannot be listed.
std::optional<std::size_t> music_folder_look(const std::string& playlist_path) {
    std::error_code error;
    const std::filesystem::path folder =
        std::filesystem::weakly_canonical(
            std::filesystem::absolute(utf8_path(playlist_path), error), error)
            .parent_path();
    if (error) return std::nullopt;
    std::size_t look = 0;
    const auto mix = [&look](std::size_t value) {
        look ^= value + 0x9e3779b97f4a7c15ULL + (look << 6) + (look >> 2);
    };
    const auto folder_time = std::filesystem::last_write_time(folder, error);
    if (error) return std::nullopt;
    mix(static_cast<std::size_t>(folder_time.time_since_epoch().count()));
    std::filesystem::directory_iterator entries(folder, error);
    if (error) return std::nullopt;
    std::size_t seen = 0;
    for (; entries != std::filesystem::directory_iterator() && seen < MUSIC_FOLDER_ENTRIES;
         entries.increment(error)) {
        if (error) break;
        ++seen;
        const std::filesystem::directory_entry& entry = *entries;
        std::error_code
            ignored;  // an entry gone meanwhile, or a link that leads nowhere, counts as it is
        mix(std::hash<std::string>{}(utf8_text(entry.path().filename())));
        mix(static_cast<std::size_t>(entry.last_write_time(ignored).time_since_epoch().count()));
        mix(static_cast<std::size_t>(entry.is_regular_file(ignored) ? entry.file_size(ignored)
                                                                    : 0));
    }
    return look;
}

// The folders whose changes the playlist watcher is told of: the playlist's own folder (the file
// replaced, removed or put back) and the music folder its entries are relative to, that of the
// file it links to. Where a folder is missing, the nearest one above it that exists is watched,
// so that the folder's making is noticed too.
std::vector<std::filesystem::path> watched_folders(const std::string& playlist_path) {
    std::error_code error;
    const std::filesystem::path given = std::filesystem::absolute(utf8_path(playlist_path), error);
    if (error) return {};
    std::vector<std::filesystem::path> candidates{given.lexically_normal().parent_path()};
    // A loop of links has no music folder; its own folder is watched all the same.
    if (const auto target = std::filesystem::weakly_canonical(given, error); !error)
        candidates.push_back(target.parent_path());
    std::vector<std::filesystem::path> folders;
    for (std::filesystem::path folder : candidates) {
        while (!std::filesystem::is_directory(folder, error) && folder.has_relative_path())
            folder = folder.parent_path();
        if (std::find(folders.begin(), folders.end(), folder) == folders.end())
            folders.push_back(std::move(folder));
    }
    return folders;
}

// A save is often several changes in a row (made, written, renamed): they are taken together
// once no other has come for this long, or after the limit.
constexpr std::chrono::milliseconds SETTLE_QUIET{100};
constexpr int SETTLE_MOST = 10;

std::unique_ptr<folder_watch> open_notices(line_output& output) {
    try {
        return std::make_unique<folder_watch>();
    } catch (const std::exception& e) {
        output.print(std::string("[DEBUG] No change notices (") + e.what() +
                     "): the playlist file is looked at every second");
        return nullptr;
    }
}

}  // namespace

bool watcher_rest::rest(double seconds) {
    std::unique_lock hold(mutex_);
    changed_.wait_for(hold, std::chrono::duration<double>(seconds), [this] { return stopped_; });
    return !stopped_;
}

void watcher_rest::stop() {
    {
        std::lock_guard hold(mutex_);
        stopped_ = true;
    }
    changed_.notify_all();
}

bool watcher_rest::stopped() {
    std::lock_guard hold(mutex_);
    return stopped_;
}

struct playlist_watcher::watch {
    watch(std::string path, event_sink deliver, line_output& output)
        : path(std::move(path)),
          deliver(std::move(deliver)),
          output(output),
          notices(open_notices(output)) {
        // Watched from here on, before the time is taken: a change made as soon as the watcher
        // exists is told, and one made before it is in the time.
        if (!notices) return;
        arm();
        remembered = modification_time(this->path).value_or(std::filesystem::file_time_type{});
    }

    const std::string path;
    const event_sink deliver;
    line_output& output;
    watcher_rest rest;
    // Nothing where the system gives no notices: then the files are looked at every second.
    const std::unique_ptr<folder_watch> notices;
    std::filesystem::file_time_type remembered{};
    std::optional<std::size_t> folder;  // the last look at the music folder, when looking

    void stop() {
        rest.stop();
        if (notices) notices->stop();
    }

    void run() {
        if (!notices) {
            remembered = modification_time(path).value_or(std::filesystem::file_time_type{});
            folder = music_folder_look(path);
        }
        while (next_change()) {
            // A look that fails (memory, a name the system cannot give) is said, and the next
            // look comes as usual.
            try {
                if (notices) arm();
                if (!look()) return;
            } catch (const std::exception& e) {
                output.print(std::string("[DEBUG] ") + e.what());
            }
        }
    }

    // The folders may have been made, removed or replaced: what is watched follows them. A folder
    // made between the look for the nearest and its watch would tell nobody, so the look is made
    // again until the folders stand still.
    void arm() {
        std::vector<std::filesystem::path> folders = watched_folders(path);
        for (int round = 0; round < MAX_ARM_ROUNDS; ++round) {
            notices->watch(folders);
            std::vector<std::filesystem::path> now = watched_folders(path);
            if (now == folders) return;
            folders = std::move(now);
        }
    }

    // Waits for the next change and the changes that come with it; false once stopped.
    bool next_change() {
        if (!notices) return rest.rest(PLAYLIST_PERIOD);
        if (notices->wait() == folder_watch::notice::stopped) return false;
        for (int i = 0; i < SETTLE_MOST; ++i) {
            const folder_watch::notice next = notices->wait(SETTLE_QUIET);
            if (next == folder_watch::notice::stopped) return false;
            if (next == folder_watch::notice::quiet) break;
        }
        return !rest.stopped();
    }

    // Whether the music folder changed: every notice tells of a change there; without notices,
    // a look shows it.
    bool music_folder_changed() {
        if (notices) return true;
        auto folder_now = music_folder_look(path);
        if (folder_now == folder) return false;
        folder = std::move(folder_now);
        return true;
    }

    // One look at the playlist file and the music folder; false when the watching has stopped.
    bool look() {
        // A file of the music folder that failed to play may have been put in place since.
        const bool folder_changed = music_folder_changed();
        if (rest.stopped()) return false;
        if (folder_changed) deliver(events::music_folder_changed{});
        // A missing file is looked at again next time; any change of the time counts, earlier
        // too.
        const auto time = modification_time(path);
        if (!time || *time == remembered) return true;
        remembered = *time;
        output.print("[DEBUG] Playlist file changed. Reloading playlist.");
        playlist_file file = read_playlist_file(path);
        // Read after the stop (a slow disk): the launcher is ending, and nothing is told.
        if (rest.stopped()) return false;
        deliver(events::playlist_read{std::move(file)});
        return true;
    }
};

playlist_watcher::playlist_watcher(std::string path, event_sink deliver, line_output& output)
    : watch_(std::make_shared<watch>(std::move(path), std::move(deliver), output)),
      thread_([watching = watch_] { watching->run(); }) {}

playlist_watcher::~playlist_watcher() {
    stop_by(std::chrono::steady_clock::now() + WATCHER_STOP_WAIT);
}

bool playlist_watcher::stop_by(std::chrono::steady_clock::time_point deadline) {
    watch_->stop();
    return thread_.end_by(deadline);
}

track_watcher::track_watcher(music_output& music, event_sink deliver)
    : music_(music), thread_([&music, deliver = std::move(deliver)] {
          // The end of the play it names: whether that is still the track the state plays is the
          // step's to say.
          // An end that cannot be handed on (memory) is lost; the next is handed on as usual.
          while (const std::uint64_t play = music.wait_for_end()) {
              try {
                  deliver(events::track_ended{play});
              } catch (const std::exception&) {
              }
          }
      }) {}

track_watcher::~track_watcher() { stop_by(std::chrono::steady_clock::now() + WATCHER_STOP_WAIT); }

bool track_watcher::stop_by(std::chrono::steady_clock::time_point deadline) {
    music_.end_notices_stop();
    return thread_.end_by(deadline);
}

}  // namespace q3al
