// The questions typed into the game's console, as values: asked once per moment, answered or
// given up on, and replaced by newer ones.
#pragma once

#include <optional>
#include <string>

#include "state/steps.h"

namespace q3al {

// How long an answer counts after its question was typed. The engine answers as soon as it reads
// a command, and questions go ahead of every longer text, so a few seconds is plenty even for a
// console read a byte a frame; an answer later than that was lost (a full queue, a command the
// game did not take).
inline constexpr double ANSWER_PATIENCE = 4.0;

// Where the state keeps the question of a kind.
std::optional<question>& question_slot(launcher_state& state, question_kind kind);

// Raises a new question of its kind about `moment`, replacing any older one, and types it after
// `delay` seconds (at once for 0).
void ask(step_context& step, question_kind kind, std::string text, double delay, std::uint64_t moment = 0);

// Types a question raised earlier, when its delay has run and it is still the current one, and
// with it every other question whose delay has run out by now: the questions of one moment go as
// one line.
void on_ask_due(step_context& step, const timer_purpose& purpose);

// The question of `kind`, typed and not answered yet, counts as typed now: a new serial, and its
// answer awaited afresh. For a question the game is known not to have run yet.
void retype_unanswered(step_context& step, question_kind kind);

// The question of `kind` raised earlier and not typed yet, typed now as a command of a line the
// caller sends: its text, or nothing when there is no such question.
std::optional<std::string> type_within_line(step_context& step, question_kind kind);

// Whether an answer to the current question of `kind` would count now: after it was typed and
// before its deadline (for the mod and the volume, also before it was typed). An answer settles it
// (the caller clears the slot).
bool answer_counts(step_context& step, question_kind kind);

// The current question of `kind` when its answer deadline has passed: it is dropped and returned.
std::optional<question> take_if_expired(step_context& step, const timer_purpose& purpose);

}  // namespace q3al
