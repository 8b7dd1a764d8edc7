#include "state/questions.h"

#include <algorithm>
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

namespace {

steady_time::duration seconds(double value) {
    return std::chrono::duration_cast<steady_time::duration>(std::chrono::duration<double>(value));
}

// The question counts as typed from now on; the caller sends its text.
void mark_typed(step_context& step, question& q) {
    q.asked = step.now;
    q.answer_by = step.now + seconds(ANSWER_PATIENCE);
    step.out.after(ANSWER_PATIENCE, {timer_kind::answer_deadline, q.kind, q.serial});
}

void type_question(step_context& step, question& q) {
    mark_typed(step, q);
    step.out.send_question(q.text);
}

constexpr question_kind ALL_KINDS[] = {question_kind::mod, question_kind::volume,
                                       question_kind::arena, question_kind::status};

}  // namespace

void ask(step_context& step, question_kind kind, std::string text, double delay, std::uint64_t moment) {
    std::optional<question>& slot = question_slot(step.state, kind);
    slot = question{kind,
                    std::move(text),
                    ++step.state.questions_asked,
                    moment,
                    std::nullopt,
                    std::nullopt,
                    step.now + seconds(std::max(delay, 0.0))};
    if (delay <= 0) {
        type_question(step, *slot);
    } else {
        step.out.after(delay, {timer_kind::ask, kind, slot->serial});
    }
}

void on_ask_due(step_context& step, const timer_purpose& purpose) {
    std::optional<question>& slot = question_slot(step.state, purpose.question);
    if (!slot || slot->serial != purpose.serial || slot->asked) return;
    type_question(step, *slot);
    // Questions raised together with the same delay fall due together, each on a timer of its own.
    for (const question_kind kind : ALL_KINDS) {
        std::optional<question>& other = question_slot(step.state, kind);
        if (other && !other->asked && other->due <= step.now) type_question(step, *other);
    }
}

void retype_unanswered(step_context& step, question_kind kind) {
    std::optional<question>& slot = question_slot(step.state, kind);
    if (!slot || !slot->asked) return;
    slot->serial = ++step.state.questions_asked;
    mark_typed(step, *slot);
}

std::optional<std::string> type_within_line(step_context& step, question_kind kind) {
    std::optional<question>& slot = question_slot(step.state, kind);
    if (!slot || slot->asked) return std::nullopt;
    mark_typed(step, *slot);
    return slot->text;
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

std::optional<question> take_if_expired(step_context& step, const timer_purpose& purpose) {
    std::optional<question>& slot = question_slot(step.state, purpose.question);
    if (!slot || slot->serial != purpose.serial) return std::nullopt;
    return std::exchange(slot, std::nullopt);
}

}  // namespace q3al
