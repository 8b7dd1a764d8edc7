#include "core/step.h"

#include <iterator>

#include "core/answers.h"
#include "core/line_handler.h"
#include "core/log_following.h"
#include "core/moments.h"
#include "core/player.h"
#include "core/playlist.h"

namespace q3al {

namespace {

void shut_down(step_context& step) {
    stop_playback(step);
    step.state.shutting_down = true;
}

// What the log's rules found for the questions of the step, taken after it as a console's answers
// would come: the answers together, then each question's reading, which starts its time to be
// answered. Each is decided as a step of its own, so that its timers carry its own moment; what
// they decide may ask again, and that is taken too.
void take_log_answers(step_context& step, std::vector<action>& actions) {
    const auto append = [&] {
        std::vector<action> more = take_stamped(step.out, step.state);
        actions.insert(actions.end(), std::make_move_iterator(more.begin()),
                       std::make_move_iterator(more.end()));
    };
    for (;;) {
        std::vector<engine::answer> found = step.out.take_found();
        const std::vector<std::uint64_t> read = step.out.take_read_at_once();
        if (found.empty() && read.empty()) return;
        for (engine::answer& answer : found) handle_engine_event(step, std::move(answer));
        if (!found.empty()) append();
        for (const std::uint64_t serial : read) {
            on_text_read(step, {serial, true});
            append();
        }
    }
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
    if (state.log) out.write_messages_to(message_path(*state.log));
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
                   [&](const events::job_stopped&) { pause_with_job(context); },
                   [&](const events::job_continued&) { resume_with_job(context); },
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
    std::vector<action> actions = take_stamped(out, state);
    take_log_answers(context, actions);
    finish_log_step(context);
    for (action& a : take_stamped(out, state)) actions.push_back(std::move(a));
    return actions;
}

}  // namespace q3al
