#include "core/answers.h"

#include <string>

#include "core/line_handler.h"
#include "core/map_following.h"
#include "core/mod_following.h"
#include "core/moments.h"
#include "core/music_holds.h"
#include "core/questions.h"
#include "support/text.h"

namespace q3al {

namespace {

void on_volume_answer(step_context& step, const std::string& value) {
    launcher_state& state = step.state;
    current_question(state, question_kind::volume).reset();
    double volume = 0;
    try {
        volume = parse_music_volume_value(value);
    } catch (const volume_error& e) {
        // The game has answered, if not with a number: a held start waits no longer.
        step.out.print(std::string("[DEBUG] ") + e.what());
        release_held_start(step);
        return;
    }
    if (volume > 0 && volume != state.volume) {
        state.volume = volume;
        step.out.add(actions::set_volume{volume});
        step.out.print("[DEBUG] Set music volume to " + float_text(volume) + " by game client.");
    }
    release_held_start(step);
}

void take_answer(step_context& step, const engine::answer& answer, stamp moment) {
    switch (answer.kind) {
        case question_kind::mod:
            on_mod_answer(step, answer.value);
            break;
        case question_kind::volume:
            on_volume_answer(step, answer.value);
            break;
        case question_kind::arena:
            on_arena_answer(step, answer.value, moment);
            break;
        case question_kind::status:
            on_map_name(step, answer.value, moment);
            break;
    }
}

// An answer after its question's time ran out is still taken when it can mean only one thing: no
// newer question of its kind is outstanding, and for the arena and the server status, the player
// is still on the map it is about. The fallback given at the deadline is then undone.
void take_late_answer(step_context& step, const engine::answer& answer) {
    launcher_state& state = step.state;
    const std::optional<question>& lapsed = lapsed_question(state, answer.kind);
    if (!lapsed) return;
    const bool about_a_map =
        answer.kind == question_kind::arena || answer.kind == question_kind::status;
    if (about_a_map && (!still_counts(state, lapsed->moment) || !state.is_in_map())) return;
    const std::optional<question> late = take_late(step, answer.kind);
    if (!late) return;
    step.out.print("[DEBUG] Late answer to " + late->text + " taken.");
    take_answer(step, answer, late->moment);
}

}  // namespace

// An answer counts only while its question is current, or late while it can mean only one
// thing; the mod is followed under every mod, the rest only under Rocket Arena 3.
void on_answer(step_context& step, const engine::answer& answer) {
    if (answer.kind != question_kind::mod && !step.state.is_ra3()) return;
    if (!answer_counts(step, answer.kind)) {
        take_late_answer(step, answer);
        return;
    }
    take_answer(step, answer, current_question(step.state, answer.kind)->moment);
}

// The question's time ran out after the game read it, or it never reached the game: its fallback
// is given, and it is kept for an answer that may still come.
void on_question_lost(step_context& step, question_kind kind, std::uint64_t serial) {
    const std::optional<question> lost = give_up(step, kind, serial);
    if (!lost) return;
    switch (lost->kind) {
        case question_kind::arena:
        case question_kind::status:
            if (step.state.is_ra3() && still_counts(step.state, lost->moment)) {
                leave_map_unclassified(step, "No answer to \"" + lost->text + "\"");
            }
            break;
        case question_kind::volume:
            release_held_start(step);
            break;
        case question_kind::mod:
            // Nothing was learnt: the mod stays as it was, and the next interface load asks again.
            // A map loaded meanwhile stays waiting for a late answer.
            break;
    }
}

void on_text_read(step_context& step, const events::text_read& notice) {
    launcher_state& state = step.state;
    // The questions of one line share its number.
    for (const question_kind kind : kinds_of_current(state, notice.serial)) {
        if (!notice.read) {
            on_question_lost(step, kind, notice.serial);
            continue;
        }
        const question* read = on_question_read(step, kind, notice.serial);
        if (read && kind == question_kind::volume && held_for(state, hold_reason::volume))
            wait_for_volume(step);
    }
}

}  // namespace q3al
