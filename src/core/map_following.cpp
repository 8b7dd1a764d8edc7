#include "core/map_following.h"

#include <string>
#include <utility>

#include "core/map_lists.h"
#include "core/moments.h"
#include "core/music_holds.h"
#include "core/player.h"
#include "core/questions.h"
#include "support/text.h"

namespace q3al {

namespace {

constexpr double ARENA_QUESTION_DELAY = 0.5;
constexpr double STATUS_QUESTION_DELAY = 0.1;
constexpr double UNKNOWN_MAP_STOP_DELAY = 0.3;

// The verdict on the map. One that comes back after the player has left the map for the menus
// leaves none: only a map has one.
void judge_map(launcher_state& state, map_verdict verdict) {
    if (state.is_in_map()) state.map = map_load{verdict};
}

void on_blacklist_read(step_context& step, const events::list_read& read) {
    launcher_state& state = step.state;
    const bool arena_map = !is_blacklisted_arena(read.line, read.file.names);
    const map_verdict verdict = arena_map ? map_verdict::arena : map_verdict::blacklisted;
    judge_map(state, verdict);
    if (state.last_arena && state.last_arena->answer == read.line)
        state.last_arena->verdict = verdict;
    if (arena_map) {
        step.out.print("[DEBUG] RA3 map detected. Advancing track.");
        start_music(step, held_start::next_track);
    } else {
        step.out.print("[DEBUG] RA3 Arena found on blacklist - disabling music.");
        silence(step);
    }
}

void on_override_list_read(step_context& step, const events::list_read& read) {
    launcher_state& state = step.state;
    state.ra3_maps = read.file.names;
    if (state.ra3_maps.contains(read.line)) {
        step.out.print("[DEBUG] Found override for: " + read.line + ". Advancing track.");
        judge_map(state, map_verdict::arena);
        start_music(step, held_start::next_track);
    } else {
        step.out.print("[DEBUG] Unknown map: " + read.line + ". Stopping playback.");
        judge_map(state, map_verdict::other);
        drop_held_start(state);
        step.out.after(UNKNOWN_MAP_STOP_DELAY, {timer_kind::stop_music});
    }
}

}  // namespace

// The map whose question went unanswered is taken for one that is not an arena; the next map is
// followed as usual, even when it reports the arena last heard of.
void leave_map_unclassified(step_context& step, std::string_view why) {
    launcher_state& state = step.state;
    step.out.print("[DEBUG] " + std::string(why) +
                   " - taking this map for one that is not an arena.");
    judge_map(state, map_verdict::unknown);
    state.last_arena.reset();
    silence(step);
}

// The arena and the server status are about one map: once it is left, neither a current question
// nor one whose time ran out has an answer that counts.
void forget_map_questions(launcher_state& state) {
    state.questions[static_cast<std::size_t>(question_kind::arena)] = {};
    state.questions[static_cast<std::size_t>(question_kind::status)] = {};
}

// A map has finished loading under Rocket Arena 3: which arena is it? Until its check comes back,
// a map loaded straight from another keeps that map's standing.
void on_map_loaded(step_context& step) {
    launcher_state& state = step.state;
    state.map = map_load{map_verdict::asked, state.is_ra3_map()};
    state.questions[static_cast<std::size_t>(question_kind::status)] = {};
    state.map_serial = state.next_serial();
    ask(step, question_kind::arena, "arena0", ARENA_QUESTION_DELAY);
}

// The game's answer to "arena0", asked for when the map `moment` has loaded: the name of its arena.
void on_arena_answer(step_context& step, const std::string& arena, stamp moment) {
    launcher_state& state = step.state;
    current_question(state, question_kind::arena).reset();
    const std::optional<arena_seen> last = std::exchange(state.last_arena, arena_seen{arena});
    const bool same_map = last && last->answer == arena && last->verdict != map_verdict::asked;
    // What a map that is no arena reports (further digits included).
    if (arena.starts_with("Arena Number 1")) {
        step.out.print("[DEBUG] Not an RA3 map. Checking for override.");
        ask(step, question_kind::status, "serverstatus", STATUS_QUESTION_DELAY, moment);
    } else if (!same_map) {
        // The blacklist is read afresh, so that an edit counts at the next map.
        step.out.add(
            actions::read_list{list_kind::arena_blacklist, state.arena0_bl_path, arena, moment});
    } else {
        // The same arena loaded again (a restart, the next round, or back from the menus): the
        // music goes on as it is, and the arena keeps its standing. Its keys work, and a
        // blacklisted one stays silent. A track that ended while the verdict was out is followed by
        // the next on an arena.
        state.last_arena = last;
        judge_map(state, last->verdict);
        if (!state.is_ra3_map()) {
            if (music_on(state)) silence(step);
        } else if (held_for(state, hold_reason::verdict)) {
            start_music(step, held_start::next_track);
        }
    }
}

// The map's name from the server status, asked for on the map `moment`, which reports no arena.
void on_map_name(step_context& step, const std::string& name, stamp moment) {
    launcher_state& state = step.state;
    current_question(state, question_kind::status).reset();
    const std::string map = to_lower(name);
    step.out.add(actions::read_list{list_kind::map_overrides, state.ra3_maps_path, map, moment});
}

void on_list_read(step_context& step, const events::list_read& read) {
    // Read for a map that has been left meanwhile: another map has its own question.
    if (!step.state.is_ra3() || !still_counts(step.state, read.moment)) return;
    for (std::string& note : name_list_notes(read.list, read.file)) step.out.print(std::move(note));
    if (read.list == list_kind::arena_blacklist) {
        on_blacklist_read(step, read);
    } else {
        on_override_list_read(step, read);
    }
}

}  // namespace q3al
