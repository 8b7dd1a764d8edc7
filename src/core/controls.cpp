#include "core/controls.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/player.h"
#include "core/questions.h"
#include "support/text.h"

namespace q3al {

namespace {

// Play, and the play-pause key on music that is not playing, also start the music when it has
// been stopped (unless a start is already on its way), which the pause key in the game does not.
void start_or_resume(step_context& step) {
    if (std::holds_alternative<phase::paused>(step.state.music)) {
        toggle_pause(step);
    } else if (std::holds_alternative<phase::stopped>(step.state.music)) {
        play_current(step);
    }
}

void play_or_pause(step_context& step) {
    if (step.state.is_playing()) {
        toggle_pause(step);
    } else {
        start_or_resume(step);
    }
}

void pause_if_playing(step_context& step) {
    if (step.state.is_playing()) toggle_pause(step);
}

// Shuffle and repeat as a desktop knows them, on the play modes: shuffle is "shuffle", repeating
// the track is "loop", and neither is "sequential". A mode that is already in force stays.
void enter_mode(step_context& step, play_mode mode) {
    if (step.state.current_mode != mode) set_mode(step, mode);
}

void leave_mode(step_context& step, play_mode mode) {
    if (step.state.current_mode == mode) set_mode(step, play_mode::sequential);
}

void shuffle_on(step_context& step) { enter_mode(step, play_mode::shuffle); }
void shuffle_off(step_context& step) { leave_mode(step, play_mode::shuffle); }
void loop_track(step_context& step) { enter_mode(step, play_mode::loop); }
void loop_playlist(step_context& step) { leave_mode(step, play_mode::loop); }

// The game keeps the music volume as its own setting: the desktop's volume is typed into it, and
// the music follows the game's answer as it follows the keys' volume questions. The setting and
// its question go as one line, so that the question cannot overtake the setting in the queue.
void set_game_volume(step_context& step, double fraction) {
    if (!std::isfinite(fraction)) return;
    // Three decimals are finer than anyone hears, and every byte typed shows on the screen.
    const double volume = std::round(std::clamp(fraction, 0.0, 1.0) * 1000) / 1000;
    ask(step, question_kind::volume,
        join_commands({"s_musicvolume " + float_text(volume), "s_musicVolume"}), 0);
}

}  // namespace

// A music control where the controls do nothing: the game shows why.
void refuse(step_context& step) { step.out.after(REPLY_DELAY, {timer_kind::refusal}); }

void control(step_context& step, void (*operation)(step_context&)) {
    if (control_gate(step.state)) {
        operation(step);
    } else {
        refuse(step);
    }
}

void (*key_operation(music_key key))(step_context&) {
    switch (key) {
        case music_key::previous:
            return previous_track;
        case music_key::next:
            return next_track;
        case music_key::pause:
            return toggle_pause;
        case music_key::mode:
            break;
    }
    return change_mode;
}

bool control_gate(const launcher_state& state) { return !state.is_in_map() || state.is_ra3_map(); }

void on_media_control(step_context& step, const events::media_control& media) {
    // Under another mod the desktop's keys are ignored, as the keys in the game are.
    if (!step.state.is_ra3()) return;
    switch (media.command) {
        case media_command::next:
            control(step, next_track);
            break;
        case media_command::previous:
            control(step, previous_track);
            break;
        case media_command::play_pause:
            control(step, play_or_pause);
            break;
        case media_command::play:
            control(step, start_or_resume);
            break;
        case media_command::pause:
            control(step, pause_if_playing);
            break;
        case media_command::stop:
            control(step, stop_playback);
            break;
        case media_command::shuffle_on:
            control(step, shuffle_on);
            break;
        case media_command::shuffle_off:
            control(step, shuffle_off);
            break;
        case media_command::loop_track:
            control(step, loop_track);
            break;
        case media_command::loop_playlist:
            control(step, loop_playlist);
            break;
        case media_command::set_volume:
            if (control_gate(step.state)) {
                set_game_volume(step, media.volume);
            } else {
                refuse(step);
            }
            break;
    }
}

}  // namespace q3al
