// The game's answers to the launcher's questions: taken while their question is current, late
// while they can mean only one thing, and the fallback of a question that went unanswered.
#pragma once

#include <cstdint>

#include "core/engine_events.h"
#include "core/steps.h"

namespace q3al {

// An answer of the game's console, or one handed over as one.
void on_answer(step_context& step, const engine::answer& answer);

// The question's time ran out after the game read it, or it never reached the game.
void on_question_lost(step_context& step, question_kind kind, std::uint64_t serial);

// The writer's notice that the game has read a question's text, or that it was dropped unread.
void on_text_read(step_context& step, const events::text_read& notice);

}  // namespace q3al
