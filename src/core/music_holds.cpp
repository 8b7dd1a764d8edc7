#include "core/music_holds.h"

#include <variant>

#include "core/player.h"
#include "core/questions.h"

namespace q3al {

namespace {

// How long a start held for the game's volume waits for its answer at most.
constexpr double VOLUME_PATIENCE = 3.0;

void run_start(step_context& step, held_start start) {
    if (start == held_start::current_track) play_current(step);
    if (start == held_start::next_track) next_track(step);
}

}  // namespace

const phase::held* held_for(const launcher_state& state, hold_reason reason) {
    const auto* held = std::get_if<phase::held>(&state.music);
    return held && held->until == reason ? held : nullptr;
}

// Starts the music held back for the game's volume, now that it is known (or waited for long
// enough).
void release_held_start(step_context& step) {
    step.state.game_volume_known = true;
    if (const phase::held* held = held_for(step.state, hold_reason::volume)) {
        const held_start start = held->start;
        step.state.music = phase::stopped{};
        run_start(step, start);
    }
}

// The held start waits VOLUME_PATIENCE for the volume's answer, counted from when the game has
// read the question; an earlier wait no longer counts.
void wait_for_volume(step_context& step) {
    auto& held = std::get<phase::held>(step.state.music);
    held.wait = step.state.next_serial();
    step.out.after(VOLUME_PATIENCE, {timer_kind::volume_patience});
}

// Starts the music, or holds the start back while the game's music volume has never been told
// and is being asked for: the first track then begins at the game's volume, not at the
// launcher's default. A start already held is replaced, so only one track ever begins. The wait
// starts once the game has read the question. A start held for the map's verdict goes now: the
// verdict is what it waited for.
void start_music(step_context& step, held_start start) {
    launcher_state& state = step.state;
    if (auto* held = std::get_if<phase::held>(&state.music);
        held && held->until == hold_reason::volume) {
        held->start = start;
        return;
    }
    const std::optional<question>& volume = current_question(state, question_kind::volume);
    if (state.game_volume_known || !volume) {
        run_start(step, start);
        return;
    }
    // Nothing sounds before the game's volume is known.
    if (state.status() != music_status::stopped ||
        std::holds_alternative<phase::starting>(state.music))
        stop_playback(step);
    state.music = phase::held{hold_reason::volume, start};
    if (volume->read()) wait_for_volume(step);
}

// The music stops, and no held start may bring it back.
void drop_held_start(launcher_state& state, std::optional<hold_reason> reason) {
    const auto* held = std::get_if<phase::held>(&state.music);
    if (held && (!reason || held->until == *reason)) state.music = phase::stopped{};
}

void silence(step_context& step) { stop_playback(step); }

// Music that sounds, is on its way or is held: a paused track is left paused.
bool music_on(const launcher_state& state) {
    return !std::holds_alternative<phase::stopped>(state.music) &&
           !std::holds_alternative<phase::paused>(state.music);
}

}  // namespace q3al
