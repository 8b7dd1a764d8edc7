// The playback operations, as decisions over the state: each adds the music operations, texts
// and timers it needs to the step's actions.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/steps.h"

namespace q3al {

void play_current(step_context& step);
void next_track(step_context& step);
void previous_track(step_context& step);
void stop_playback(step_context& step);
void toggle_pause(step_context& step);
void change_mode(step_context& step);
// The terminal stopped the job (Ctrl+Z): music that plays pauses with it. When the job goes on,
// only what its stop paused resumes.
void pause_with_job(step_context& step);
void resume_with_job(step_context& step);
// Changes to `mode` as the mode cycle does when it comes to it.
void set_mode(step_context& step, play_mode mode);

// The music output reports what became of a start, and of the track it started.
void on_track_started(step_context& step, const events::track_started& started);
void on_track_ended(step_context& step, const events::track_ended& ended);
void on_track_failed(step_context& step, const events::track_failed& failed);
// A file of the music folder was put in place or changed: every entry that failed is tried again
// at the next play decision.
void on_music_folder_changed(step_context& step);
// The title of the track last started, a little after its start.
void announce_title(step_context& step);

// The track title as the console may safely print it: a file name is outside input, and the
// engine would end its command at a line break; it goes between double quotes (echo_command), where
// a ";" is a plain character.
std::string console_safe_title(std::string_view title);

// The next mode of the cycle sequential -> shuffle -> loop -> sequential.
play_mode next_mode(play_mode mode);

// The playlist entry that the next key (direction +1) or the previous key (-1) would start now;
// nothing when none would.
std::optional<std::string> track_a_key_starts(const launcher_state& state, int direction);

// The text that announces a title in the game console: three empty lines and the title, as one
// console line.
std::string announcement_command(std::string_view title);

}  // namespace q3al
