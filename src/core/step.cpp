#include "core/step.h"

#include <utility>

#include "core/line_handler.h"
#include "core/player.h"
#include "core/playlist.h"

namespace q3al {

namespace {

void shut_down(step_context& step) {
    step.state.start_held.reset();
    stop_playback(step);
    step.state.shutting_down = true;
}

// Which parts of the situation a timer is about. The questions carry their own serial, which a
// newer question or a change of mod or map clears; the state echo and a refusal are answers to
// the player whatever happened since.
struct timer_ties {
    bool activation = false;
    bool map_load = false;
    bool track = false;
};

timer_ties ties_of(timer_kind kind) {
    switch (kind) {
        case timer_kind::first_track: return {true, true, true};
        case timer_kind::announce: return {false, false, true};
        case timer_kind::stop_music: return {true, true, false};
        case timer_kind::volume_patience: return {true, false, false};
        case timer_kind::ask:
        case timer_kind::answer_deadline:
        case timer_kind::state_echo:
        case timer_kind::refusal: break;
    }
    return {};
}

// A timer that falls due in another situation than the one it was set in does nothing: the first
// track of an activation must not start on the map that loaded since, nor the title of a track
// be announced after the track was replaced or stopped.
bool still_current(const launcher_state& state, const timer_purpose& purpose) {
    const timer_ties ties = ties_of(purpose.kind);
    const situation now = state.now();
    return (!ties.activation || purpose.set_in.activation == now.activation) &&
           (!ties.map_load || purpose.set_in.map_load == now.map_load) &&
           (!ties.track || purpose.set_in.track == now.track);
}

// Every timer belongs to the situation its step leaves.
void stamp_timers(std::vector<action>& actions, const situation& now) {
    for (action& a : actions) {
        if (auto* timer = std::get_if<actions::set_timer>(&a)) timer->purpose.set_in = now;
    }
}

// Ctrl+Z stops the whole job, the game with the launcher, and the music pauses with them. Only what
// this stop paused resumes with the job: music the player had paused, or that something else
// has started or stopped since, is left as it is.
void on_job_stopped(step_context& step) {
    launcher_state& state = step.state;
    if (state.music != music_status::playing) return;
    step.out.add(actions::pause{});
    state.music = music_status::paused;
    state.paused_for_job = true;
}

void on_job_continued(step_context& step) {
    launcher_state& state = step.state;
    if (!std::exchange(state.paused_for_job, false) || state.music != music_status::paused) return;
    step.out.add(actions::resume{});
    state.music = music_status::playing;
}

}  // namespace

std::vector<action> step(launcher_state& state, const event& e, steady_time now) {
    if (state.shutting_down) return {};
    action_list out;
    step_context context{state, now, out};
    std::visit(overloaded{
                   [&](const events::timer_due& due) {
                       if (still_current(state, due.purpose)) on_timer(context, due.purpose);
                   },
                   [&](const events::track_started& started) { on_track_started(context, started); },
                   [&](const events::track_ended& ended) { on_track_ended(context, ended); },
                   [&](const events::playlist_read& read) { load_playlist(context, read.file); },
                   [&](const events::list_read& read) { on_list_read(context, read); },
                   [&](const events::shutdown&) { shut_down(context); },
                   [&](const events::media_control& media) { on_media_control(context, media); },
                   [&](const events::track_failed& failed) { on_track_failed(context, failed); },
                   [&](const events::job_stopped&) { on_job_stopped(context); },
                   [&](const events::job_continued&) { on_job_continued(context); },
                   [&](const events::engine_line& line) { handle_engine_event(context, line.what); },
                   [&](const events::text_read& notice) { on_text_read(context, notice); },
                   [&](const events::music_folder_changed&) { on_music_folder_changed(context); },
               },
               e);
    std::vector<action> actions = out.take();
    stamp_timers(actions, state.now());
    return actions;
}

std::vector<action> step_or_keep(launcher_state& state, launcher_state& before, const event& e,
                                 steady_time now, step_function decide) {
    before = state;
    try {
        return decide(state, e, now);
    } catch (...) {
        std::swap(state, before);
        throw;
    }
}

}  // namespace q3al
