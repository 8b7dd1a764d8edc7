#include <filesystem>
#include <optional>

#include "player/music_output.h"
#include "player/player.h"
#include "player/playlist.h"
#include "state/files.h"
#include "state/diagnostics.h"
#include "state/launcher_state.h"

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

void playlist_watcher(const std::string& path) {
    launcher_state& state = the_state();
    auto remembered = modification_time(path).value_or(std::filesystem::file_time_type{});
    while (!state.stop_flag) {
        // A missing file is looked at again next time; any change of the time counts, earlier too.
        const auto time = modification_time(path);
        if (time && *time != remembered) {
            remembered = *time;
            print_line("[DEBUG] Playlist file changed. Reloading playlist.");
            // Reloading and storing are one step, so an index set for the new list is never
            // applied to the old one.
            state_lock hold(state.mutex);
            replace_playlist(load_playlist(path));
        }
        state.sleep_unless_stopped(PLAYLIST_PERIOD);
    }
}

void track_watcher() {
    launcher_state& state = the_state();
    bool was_busy = false;
    while (!state.stop_flag) {
        unsigned starts = 0;
        {
            // The test and the advance are one step: a stop, a pause or the moment between two
            // tracks never looks like the end of a track.
            state_lock hold(state.mutex);
            // Counted before the advance, so that the track it starts ends the rest below at once
            // instead of being taken for one that has already been waited for.
            starts = state.music_starts();
            const bool busy = music_busy();
            if (was_busy && !busy && state.is_playing) {
                print_line("[DEBUG] Track finished. Advancing to next track.");
                next_track();
            }
            was_busy = busy;
        }
        // A track can only end after one has started: while nothing plays there is nothing to
        // look at, and the watcher rests until music starts instead of waking ten times a second.
        if (was_busy) {
            state.sleep_unless_stopped(TRACK_PERIOD);
        } else {
            state.sleep_until_music_or_stop(starts);
        }
    }
}

}  // namespace q3al
