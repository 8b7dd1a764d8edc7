#include "core/music_snapshot.h"

#include <algorithm>

#include "core/line_handler.h"
#include "core/player.h"

namespace q3al {

music_snapshot snapshot_music(const launcher_state& state) {
    music_snapshot snapshot;
    snapshot.status = state.status();
    if (state.current_song) {
        snapshot.start = state.track_generation;
        // The game is shown the nearest ASCII of the file's stem; the desktop shows what the file
        // says of itself, or the stem as the file names it, without controls.
        const track_tags& tags = state.current_tags;
        snapshot.title = tags.title ? *tags.title : console_safe_title(*state.current_song);
        snapshot.artist = tags.artist;
        snapshot.album = tags.album;
        snapshot.path = state.current_track;
        snapshot.length = state.track_length;
    }
    // A volume above full plays at full volume.
    snapshot.volume = std::clamp(state.volume, 0.0, 1.0);
    snapshot.mode = state.current_mode;
    // Under another mod the keys are ignored, and so is the desktop.
    const bool controls_act = state.is_ra3() && control_gate(state);
    const bool has_tracks = controls_act && !state.playlist.empty();
    snapshot.can_go_next = snapshot.can_go_previous = snapshot.can_play = snapshot.can_pause = has_tracks;
    return snapshot;
}

}  // namespace q3al
