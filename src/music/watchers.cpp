#include "music/watchers.h"

#include <exception>
#include <filesystem>
#include <functional>
#include <optional>

#include "core/playlist.h"
#include "music/playlist_file.h"
#include "support/diagnostics.h"
#include "support/files.h"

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
        : path(std::move(path)), deliver(std::move(deliver)), output(output) {}

    const std::string path;
    const event_sink deliver;
    line_output& output;
    watcher_rest rest;

    void run() {
        auto remembered = modification_time(path).value_or(std::filesystem::file_time_type{});
        auto folder = music_folder_look(path);
        while (rest.rest(PLAYLIST_PERIOD)) {
            // A look that fails (memory, a name the system cannot give) is said, and the next
            // look comes as usual.
            try {
                if (!look(remembered, folder)) return;
            } catch (const std::exception& e) {
                output.print(std::string("[DEBUG] ") + e.what());
            }
        }
    }

    // One look at the playlist file and the music folder; false when the watching has stopped.
    bool look(std::filesystem::file_time_type& remembered, std::optional<std::size_t>& folder) {
        // A file of the music folder that failed to play may have been put in place since.
        auto folder_now = music_folder_look(path);
        if (rest.stopped()) return false;
        if (folder_now != folder) {
            folder = std::move(folder_now);
            deliver(events::music_folder_changed{});
        }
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
    watch_->rest.stop();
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
