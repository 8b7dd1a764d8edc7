#include "tracking/step.h"

#include <utility>

#include "player/player.h"
#include "player/playlist.h"
#include "tracking/line_handler.h"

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

std::vector<action> step(launcher_state& state, const event& e, steady_time now) {
    if (state.shutting_down) return {};
    action_list out;
    step_context context{state, now, out};
    std::visit(overloaded{
                   [&](const events::console_line& line) { handle_game_line(context, line.text); },
                   [&](const events::timer_due& due) { on_timer(context, due.purpose); },
                   [&](const events::track_started& started) { on_track_started(context, started); },
                   [&](const events::track_ended& ended) { on_track_ended(context, ended); },
                   [&](const events::playlist_read& read) { load_playlist(context, read.file); },
                   [&](const events::list_read& read) { on_list_read(context, read); },
                   [&](const events::shutdown&) { shut_down(context); },
                   [&](const events::job_stopped&) { on_job_stopped(context); },
                   [&](const events::job_continued&) { on_job_continued(context); },
               },
               e);
    return out.take();
}

}  // namespace q3al
