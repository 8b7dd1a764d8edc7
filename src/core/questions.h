// The questions typed into the game's console, as values: asked once per moment, answered or
// given up on, and replaced by newer ones.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/steps.h"

namespace q3al {

// How long an answer counts after the game has read its question. The engine answers a command
// in the frame it reads its line end; an answer later than that was lost (a full queue, a command
// the game did not take). The time runs from the reading, not from the typing: a game busy
// loading a map reads nothing for seconds, and a stopped game's time does not run at all.
inline constexpr double ANSWER_PATIENCE = 4.0;

// Where the state keeps the question of a kind, and the one of that kind whose time ran out.
std::optional<question>& current_question(launcher_state& state, question_kind kind);
const std::optional<question>& current_question(const launcher_state& state, question_kind kind);
std::optional<question>& lapsed_question(launcher_state& state, question_kind kind);

// Raises a new question of its kind about `moment` (the present one unless given), replacing any
// older one (also one whose time ran out), and types it after `delay` seconds (at once for 0).
void ask(step_context& step, question_kind kind, std::string text, double delay,
         std::optional<stamp> moment = std::nullopt);

// Types a question raised earlier, now that its delay has run (its timer counts only while it is
// the current one), and with it every other question whose delay has run out by now: the
// questions of one moment go as one line.
void on_ask_due(step_context& step, const timer_purpose& purpose);

// The question of `kind`, typed and read by the game but not answered yet, is awaited afresh from
// now, under a new number. For a question the game is known not to have run yet.
void retype_unanswered(step_context& step, question_kind kind);

// The question of `kind` raised earlier and not typed yet, typed now as a command of a line the
// caller sends under the question's number: the question, or nothing when there is no such one
// (or when an engine followed through its log took it already).
const question* type_within_line(step_context& step, question_kind kind);

// The kinds whose current question is numbered `serial` (the questions of one line share it).
std::vector<question_kind> kinds_of_current(launcher_state& state, std::uint64_t serial);

// The game has read the current question of `kind` numbered `serial`: its time to be answered
// starts now. The question read, or nothing when it is no longer current or was read before.
const question* on_question_read(step_context& step, question_kind kind, std::uint64_t serial);

// Whether an answer to the current question of `kind` would count now: after it was typed and
// before its deadline (for the mod and the volume, also before it was typed). An answer settles it
// (the caller clears the slot).
bool answer_counts(step_context& step, question_kind kind);

// The current question of `kind` numbered `serial`, given up on: its time to be answered has run
// out, or it never reached the game. It is dropped, kept as lapsed for a late answer, and
// returned.
std::optional<question> give_up(step_context& step, question_kind kind, std::uint64_t serial);

// The question of `kind` whose time ran out, when no newer one of its kind is outstanding: an
// answer that comes now can only be its own. It is taken (cleared) and returned.
std::optional<question> take_late(step_context& step, question_kind kind);

}  // namespace q3al
