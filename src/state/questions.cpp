#include "state/questions.h"

#include <utility>

namespace q3al {

std::optional<question>& question_slot(launcher_state& state, question_kind kind) {
    switch (kind) {
        case question_kind::mod: return state.mod_question;
        case question_kind::volume: return state.volume_question;
        case question_kind::arena: return state.arena_question;
        case question_kind::status: break;
    }
    return state.status_question;
}

std::optional<question>& lapsed_slot(launcher_state& state, question_kind kind) {
    switch (kind) {
        case question_kind::mod: return state.lapsed_mod;
        case question_kind::volume: return state.lapsed_volume;
        case question_kind::arena: return state.lapsed_arena;
        case question_kind::status: break;
    }
    return state.lapsed_status;
}

namespace {

constexpr question_kind ALL_KINDS[] = {question_kind::mod, question_kind::volume,
                                       question_kind::arena, question_kind::status};

// Typed now; its time to be answered starts only once the writer reports that the game has read it.
void type_question(step_context& step, question& q) {
    q.asked = step.now;
    step.out.add(actions::send{q.text, text_role::question, q.serial});
}

}  // namespace

void ask(step_context& step, question_kind kind, std::string text, double delay, std::uint64_t moment) {
    std::optional<question>& slot = question_slot(step.state, kind);
    lapsed_slot(step.state, kind).reset();
    slot = question{kind, std::move(text), ++step.state.questions_asked, moment, std::nullopt, std::nullopt};
    if (delay <= 0) {
        type_question(step, *slot);
    } else {
        step.out.after(delay, {timer_kind::ask, kind, slot->serial});
    }
}

void on_ask_due(step_context& step, const timer_purpose& purpose) {
    std::optional<question>& slot = question_slot(step.state, purpose.question);
    if (slot && slot->serial == purpose.serial && !slot->asked) type_question(step, *slot);
}

std::optional<question_kind> kind_of_current(launcher_state& state, std::uint64_t serial) {
    for (const question_kind kind : ALL_KINDS) {
        const std::optional<question>& slot = question_slot(state, kind);
        if (slot && slot->serial == serial) return kind;
    }
    return std::nullopt;
}

const question* on_question_read(step_context& step, std::uint64_t serial) {
    const std::optional<question_kind> kind = kind_of_current(step.state, serial);
    if (!kind) return nullptr;
    question& q = *question_slot(step.state, *kind);
    if (!q.asked || q.read()) return nullptr;
    q.answer_by = step.now + std::chrono::duration_cast<steady_time::duration>(
                                 std::chrono::duration<double>(ANSWER_PATIENCE));
    step.out.after(ANSWER_PATIENCE, {timer_kind::answer_deadline, q.kind, q.serial});
    return &q;
}

bool answer_counts(step_context& step, question_kind kind) {
    const std::optional<question>& slot = question_slot(step.state, kind);
    if (!slot) return false;
    // The mod and the volume are the same whoever asked: an answer that comes before this
    // question was typed (to an older one, or to the player's own) is as good. The arena and the
    // server status are about one map, and an answer before the question was typed is about
    // another.
    const bool about_a_map = kind == question_kind::arena || kind == question_kind::status;
    if (!slot->asked) return !about_a_map;
    return slot->awaited(step.now);
}

std::optional<question> give_up(step_context& step, question_kind kind, std::uint64_t serial) {
    std::optional<question>& slot = question_slot(step.state, kind);
    if (!slot || slot->serial != serial) return std::nullopt;
    lapsed_slot(step.state, kind) = slot;
    return std::exchange(slot, std::nullopt);
}

std::optional<question> take_late(step_context& step, question_kind kind) {
    if (question_slot(step.state, kind)) return std::nullopt;
    return std::exchange(lapsed_slot(step.state, kind), std::nullopt);
}

}  // namespace q3al
