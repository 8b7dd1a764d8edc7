/*
 * Turns one event into state changes and a list of actions. The handler picked by the event's type
 * works through a context that joins the state, the time and the list, which is then returned.
 */
#include "tracking/step.h"

#include "player/player.h"
#include "player/playlist.h"
#include "tracking/line_handler.h"

namespace q3al {

namespace {

// The flag is set last and tested only on entry to step, so actions from stopping playback are
// still returned, while later events yield none.
void shut_down(step_context& step) {
    step.state.start_held.reset();
    stop_playback(step);
    step.state.shutting_down = true;
}

}  // namespace

std::vector<action> step(launcher_state& state, const event& e, steady_time now) {
    if (state.shutting_down) return {};
    action_list out;
    step_context context{state, now, out};
    // An event type without a matching lambda here does not compile.
    std::visit(
        overloaded{
            [&](const events::console_line& line) { handle_game_line(context, line.text); },
            [&](const events::timer_due& due) { on_timer(context, due.purpose); },
            [&](const events::track_started& started) { on_track_started(context, started); },
            [&](const events::track_ended& ended) { on_track_ended(context, ended); },
            [&](const events::playlist_read& read) { load_playlist(context, read.file); },
            [&](const events::list_read& read) { on_list_read(context, read); },
            [&](const events::shutdown&) { shut_down(context); },
            [&](const events::engine_line& line) { handle_engine_event(context, line.what); },
        },
        e);
    return out.take();
}

}  // namespace q3al
