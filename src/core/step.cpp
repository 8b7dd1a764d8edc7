#include "core/step.h"

#include <utility>

#include "core/line_handler.h"
#include "core/log_following.h"
#include "core/moments.h"
#include "core/player.h"
#include "core/playlist.h"

namespace q3al {

namespace {

void shut_down(step_context& step) {
    step.state.start_held.reset();
    stop_playback(step);
    step.state.shutting_down = true;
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

std::vector<action> take_stamped(action_list& out, const launcher_state& state) {
    std::vector<action> actions = out.take();
    for (action& a : actions) {
        if (auto* timer = std::get_if<actions::set_timer>(&a)) {
            timer->purpose.moment = stamp_of(state, ties_of(timer->purpose));
        }
    }
    return actions;
}

std::vector<action> step(launcher_state& state, const event& e, steady_time now) {
    if (state.shutting_down) return {};
    action_list out;
    step_context context{state, now, out};
    std::visit(overloaded{
                   [&](const events::timer_due& due) {
                       // Set in another situation than this one, it does nothing.
                       if (!still_counts(state, due.purpose.moment)) return;
                       on_timer(context, due.purpose);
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
                   [&](const events::engine_line& line) {
                       // An engine followed through its log answers here what its console would.
                       for (engine::answer& found : follow_log(context, line.what))
                           handle_engine_event(context, std::move(found));
                       handle_engine_event(context, line.what);
                   },
                   [&](const events::text_read& notice) { on_text_read(context, notice); },
                   [&](const events::music_folder_changed&) { on_music_folder_changed(context); },
               },
               e);
    return take_stamped(out, state);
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
