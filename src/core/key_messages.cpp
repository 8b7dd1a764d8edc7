/*
 * Predicts from a read-only state what each music key would show on its next press: nothing
 * outside the arena mod, a refusal where the controls are gated, else that press's outcome.
 */
#include "core/key_messages.h"

#include "core/console_commands.h"
#include "core/line_handler.h"
#include "core/player.h"
#include "core/playlist.h"

namespace q3al {

namespace {

// No track to start gives an empty message, so the key shows nothing.
std::string announcement_of(const std::optional<std::string>& path) {
    return path ? announcement_command(track_stem(*path)) : std::string();
}

}  // namespace

key_messages messages_of_keys(const launcher_state& state) {
    key_messages keys;
    // Under another mod the keys' lines are not followed at all.
    if (!state.is_ra3()) return keys;
    if (!control_gate(state)) {
        keys.previous = keys.next = keys.mode = keys.pause = std::string(KEY_REFUSAL);
        return keys;
    }
    keys.previous = announcement_of(track_a_key_starts(state, -1));
    keys.next = announcement_of(track_a_key_starts(state, +1));
    keys.mode = std::string("echo _musicmode ") + mode_text(next_mode(state.current_mode));
    // `current_song` outlives a stop, so the status decides: stopped or held music leaves this
    // message empty, while a start with the earlier track still sounding counts as playing.
    if (state.current_song && !state.playlist.empty()) {
        if (state.status() == music_status::playing) {
            keys.pause = echo_command("Paused: " + console_safe_title(*state.current_song));
        } else if (state.status() == music_status::paused) {
            keys.pause = announcement_command(*state.current_song);
        }
    }
    return keys;
}

}  // namespace q3al
