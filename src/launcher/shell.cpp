/*
 * Feeds events to the step function and carries out the actions it returns: music, timer, output,
 * text for the game and file reads. Two locks split the work: `mutex_` guards the state, the
 * ticket counter and `closed_`, while `turn_mutex_` guards the carrying out, the count of finished
 * turns and the game's sink. A ticket drawn with each step makes actions happen in the order of
 * the steps, whichever thread delivered the event. What the actions report comes back as new
 * events, until the shutdown step closes the shell.
 */
#include "launcher/shell.h"

#include <deque>
#include <optional>

#include "player/playlist.h"
#include "state/diagnostics.h"
#include "tracking/map_lists.h"
#include "tracking/step.h"

namespace q3al {

shell::shell(launcher_state& state, music_output& music) : state_(state), music_(music) {}

// A scheduled callback holds `this`, so the timer is stopped before the members go.
shell::~shell() { timer_.stop(); }

void shell::connect_game(text_sink send) {
    std::lock_guard hold(turn_mutex_);
    send_ = std::move(send);
}

// Events reported by a step join the end of a local queue instead of being delivered from inside
// carry_out, which would block on the turn this thread still holds. Once the shell is closed, the
// rest of the queue is dropped.
void shell::deliver(event e) {
    std::deque<event> pending;
    pending.push_back(std::move(e));
    while (!pending.empty()) {
        const std::optional<std::vector<event>> reports = step_and_carry_out(pending.front(), false);
        if (!reports) return;
        pending.pop_front();
        pending.insert(pending.end(), reports->begin(), reports->end());
    }
}

std::optional<std::vector<event>> shell::step_and_carry_out(const event& e, bool closing) {
    std::vector<action> actions;
    std::uint64_t ticket = 0;
    {
        std::lock_guard hold(mutex_);
        if (closed_) return std::nullopt;
        // The clock is read under the lock, so the times that successive steps see never run
        // backwards.
        actions = step(state_, e, std::chrono::steady_clock::now());
        ticket = tickets_++;
        // Set under the same lock as the shutdown step, so no event can slip in after it.
        closed_ = closing;
    }
    std::vector<event> reports;
    std::vector<const action*> reads;
    {
        std::unique_lock turn(turn_mutex_);
        // If steps 7 and 8 finish together, the thread with ticket 8 sleeps until `carried_` is 8,
        // that is until 7 has been carried out. Every ticket drawn must therefore be counted
        // below, or all later steps wait for good.
        turn_changed_.wait(turn, [&] { return carried_ == ticket; });
        for (const action& a : actions) carry_out(a, reports, reads);
        ++carried_;
    }
    // All waiters are woken because each waits for a different number.
    turn_changed_.notify_all();
    // Files are read after the turn, so that no other step waits for a disk.
    for (const action* a : reads) reports.push_back(read_file(*a));
    return reports;
}

event shell::read_file(const action& a) {
    if (const auto* list = std::get_if<actions::read_list>(&a)) {
        return events::list_read{list->list, read_name_list(list->path), list->line, list->moment};
    }
    return events::playlist_read{read_playlist_file(std::get<actions::read_playlist>(a).path)};
}

// Runs with `turn_mutex_` held. Reads are only noted, as pointers into the caller's `actions`,
// which must stay alive and unchanged until they are done.
void shell::carry_out(const action& a, std::vector<event>& reports, std::vector<const action*>& reads) {
    std::visit(overloaded{
                   [&](const actions::play& play) {
                       const play_outcome outcome = music_.play(play.path, play.volume);
                       if (outcome.generation) {
                           reports.push_back(events::track_started{play.path, *outcome.generation});
                       } else {
                           reports.push_back(
                               events::track_failed{play.path, outcome.failure, play.attempt});
                       }
                   },
                   [&](const actions::stop&) { music_.stop(); },
                   [&](const actions::pause&) { music_.pause(); },
                   [&](const actions::resume&) { music_.resume(); },
                   [&](const actions::set_volume& volume) { music_.set_volume(volume.volume); },
                   [&](const actions::send& send) {
                       if (send_) {
                           send_(send.text);
                       } else {
                           print_line("[DEBUG] Failed to send command: the game is not running");
                       }
                   },
                   [&](const actions::set_timer& timer) {
                       timer_.schedule(timer.seconds,
                                       [this, purpose = timer.purpose] { deliver(events::timer_due{purpose}); });
                   },
                   [&](const actions::print& print) { print_line(print.line); },
                   [&](const actions::read_playlist&) { reads.push_back(&a); },
                   [&](const actions::read_list&) { reads.push_back(&a); },
               },
               a);
}

void shell::shut_down() {
    // Every step made before is carried out before this one, and none comes after it.
    step_and_carry_out(events::shutdown{}, true);
    // Stopped with neither lock held, so a callback already in deliver can still get through and
    // find the shell closed.
    timer_.stop();
}

}  // namespace q3al
