#include "player/watchers.h"

#include <filesystem>
#include <optional>

#include "player/playlist.h"
#include "state/diagnostics.h"
#include "state/files.h"

namespace q3al {

namespace {

constexpr double PLAYLIST_PERIOD = 1.0;
constexpr double TRACK_PERIOD = 0.1;

std::optional<std::filesystem::file_time_type> modification_time(const std::string& path) {
    std::error_code error;
    const auto time = std::filesystem::last_write_time(utf8_path(path), error);
    if (error) return std::nullopt;
    return time;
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

playlist_watcher::playlist_watcher(std::string path, event_sink deliver, line_output& output)
    : path_(std::move(path)), deliver_(std::move(deliver)), output_(output), thread_([this] { watch(); }) {}

playlist_watcher::~playlist_watcher() {
    rest_.stop();
    thread_.join();
}

void playlist_watcher::watch() {
    auto remembered = modification_time(path_).value_or(std::filesystem::file_time_type{});
    while (rest_.rest(PLAYLIST_PERIOD)) {
        // A missing file is looked at again next time; any change of the time counts, earlier too.
        const auto time = modification_time(path_);
        if (!time || *time == remembered) continue;
        remembered = *time;
        output_.print("[DEBUG] Playlist file changed. Reloading playlist.");
        deliver_(events::playlist_read{read_playlist_file(path_)});
    }
}

track_watcher::track_watcher(music_output& music, event_sink deliver)
    : music_(music), deliver_(std::move(deliver)), thread_([this] { watch(); }) {}

track_watcher::~track_watcher() {
    rest_.stop();
    music_.end_rest();
    thread_.join();
}

// A track has ended when the start that was sounding at the last look sounds no more. Whether
// that is the end of a track or a stop or a pause is for the step to say: it knows what it asked
// the music output to do.
void track_watcher::watch() {
    music_output::reading before;
    unsigned starts = music_.starts();
    while (!rest_.stopped()) {
        const music_output::reading reading = music_.now();
        if (before.busy && !reading.busy && before.generation == reading.generation) {
            deliver_(events::track_ended{reading.generation});
        }
        before = reading;
        if (reading.busy) {
            rest_.rest(TRACK_PERIOD);
        } else {
            // A track can only end after one has started: while nothing sounds the watcher rests
            // until music starts, instead of waking ten times a second.
            starts = music_.rest_until_music(starts);
        }
    }
}

}  // namespace q3al
