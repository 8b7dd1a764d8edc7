// The map: one verdict per load. A map loaded under Rocket Arena 3 is asked for its arena; the
// blacklist, or for a map that reports none the server status and the override list, decide
// whether music plays on it.
#pragma once

#include <string>
#include <string_view>

#include "core/steps.h"

namespace q3al {

// A map has finished loading under Rocket Arena 3: which arena is it?
void on_map_loaded(step_context& step);

// The game's answer to "arena0", asked for when the map `moment` has loaded.
void on_arena_answer(step_context& step, const std::string& arena, stamp moment);

// The map's name from the server status, asked for on the map `moment`, which reports no arena.
void on_map_name(step_context& step, const std::string& name, stamp moment);

// A list file read for an answer: the verdict on the map it was read for.
void on_list_read(step_context& step, const events::list_read& read);

// The map whose question went unanswered is taken for one that is not an arena (`why` is said).
void leave_map_unclassified(step_context& step, std::string_view why);

// The map's questions, current and lapsed, are dropped: their answers would be about no map.
void forget_map_questions(launcher_state& state);

}  // namespace q3al
