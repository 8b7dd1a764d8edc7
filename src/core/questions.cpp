#include "core/questions.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "core/log_following.h"
#include "core/moments.h"

namespace q3al {

std::optional<question>& current_question(launcher_state& state, question_kind kind) {
    return state.questions[static_cast<std::size_t>(kind)].current;
}

const std::optional<question>& current_question(const launcher_state& state, question_kind kind) {
    return state.questions[static_cast<std::size_t>(kind)].current;
}

std::optional<question>& lapsed_question(launcher_state& state, question_kind kind) {
    return state.questions[static_cast<std::size_t>(kind)].lapsed;
}

namespace {

constexpr question_kind ALL_KINDS[] = {question_kind::mod, question_kind::volume,
                                       question_kind::arena, question_kind::status};

steady_time::duration seconds(double value) {
    return std::chrono::duration_cast<steady_time::duration>(std::chrono::duration<double>(value));
}

// Typed now, in the step's one line of questions. The writer reports the line's reading under one
// number, the first question's, which every question of the line takes; the time to be answered
// starts only then. An engine followed through its log reads nothing typed: the log's rules take
// the question by its kind, at once, and what they find is the step's to take.
void type_question(step_context& step, question& q) {
    q.asked = step.now;
    if (step.state.log) {
        for (engine::answer& found : put_to_log(step, q.kind)) step.out.found(std::move(found));
        step.out.read_at_once(q.serial);
        return;
    }
    q.serial = step.out.send_question(q.text, q.serial);
}

// Its time to be answered starts now.
void await_answer(step_context& step, question& q) {
    q.answer_by = step.now + seconds(ANSWER_PATIENCE);
    step.out.after(ANSWER_PATIENCE, {timer_kind::answer_deadline, q.kind});
}

}  // namespace

void ask(step_context& step, question_kind kind, std::string text, double delay,
         std::optional<stamp> moment) {
    std::optional<question>& slot = current_question(step.state, kind);
    lapsed_question(step.state, kind).reset();
    slot = question{kind,
                    std::move(text),
                    step.state.next_serial(),
                    moment.value_or(stamp_of(step.state, ties_of(kind))),
                    std::nullopt,
                    std::nullopt,
                    step.now + seconds(std::max(delay, 0.0))};
    if (delay <= 0) {
        type_question(step, *slot);
    } else {
        step.out.after(delay, {timer_kind::ask, kind});
    }
}

void on_ask_due(step_context& step, const timer_purpose& purpose) {
    std::optional<question>& slot = current_question(step.state, purpose.question);
    if (!slot || slot->asked) return;
    type_question(step, *slot);
    // Questions raised together with the same delay fall due together, each on a timer of its own.
    for (const question_kind kind : ALL_KINDS) {
        std::optional<question>& other = current_question(step.state, kind);
        if (other && !other->asked && other->due <= step.now) type_question(step, *other);
    }
}

void retype_unanswered(step_context& step, question_kind kind) {
    std::optional<question>& slot = current_question(step.state, kind);
    // One the game has not read yet has its time start when it does, as every question.
    if (!slot || !slot->asked || !slot->read()) return;
    slot->serial = step.state.next_serial();
    await_answer(step, *slot);
}

const question* type_within_line(step_context& step, question_kind kind) {
    std::optional<question>& slot = current_question(step.state, kind);
    if (!slot || slot->asked) return nullptr;
    if (step.state.log) {
        // No line carries it there.
        type_question(step, *slot);
        return nullptr;
    }
    slot->asked = step.now;
    return &*slot;
}

std::vector<question_kind> kinds_of_current(launcher_state& state, std::uint64_t serial) {
    std::vector<question_kind> kinds;
    for (const question_kind kind : ALL_KINDS) {
        const std::optional<question>& slot = current_question(state, kind);
        if (slot && slot->serial == serial) kinds.push_back(kind);
    }
    return kinds;
}

const question* on_question_read(step_context& step, question_kind kind, std::uint64_t serial) {
    std::optional<question>& slot = current_question(step.state, kind);
    if (!slot || slot->serial != serial || !slot->asked || slot->read()) return nullptr;
    await_answer(step, *slot);
    return &*slot;
}

bool answer_counts(step_context& step, question_kind kind) {
    const std::optional<question>& slot = current_question(step.state, kind);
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
    std::optional<question>& slot = current_question(step.state, kind);
    if (!slot || slot->serial != serial) return std::nullopt;
    lapsed_question(step.state, kind) = slot;
    return std::exchange(slot, std::nullopt);
}

std::optional<question> take_late(step_context& step, question_kind kind) {
    if (current_question(step.state, kind)) return std::nullopt;
    return std::exchange(lapsed_question(step.state, kind), std::nullopt);
}

}  // namespace q3al
