#include "core/line_handler.h"

#include <string>
#include <string_view>
#include <utility>

#include "core/answers.h"
#include "core/controls.h"
#include "core/log_following.h"
#include "core/map_following.h"
#include "core/mod_following.h"
#include "core/music_holds.h"
#include "core/player.h"
#include "core/questions.h"
#include "support/text.h"

namespace q3al {

namespace {

bool equals_ignoring_case(std::string_view text, std::string_view lower) {
    return text.size() == lower.size() && starts_with_ignoring_case(text, lower);
}

}  // namespace

void handle_engine_event(step_context& step, const engine_event& e) {
    launcher_state& state = step.state;

    // Under another mod no map counts as an arena map.
    if (!state.is_ra3() && state.is_ra3_map()) state.map = map_load{map_verdict::other};

    // Where the player is, the mod and the state echo are followed under every mod; the map, its
    // answers and the keys only under Rocket Arena 3.
    std::visit(overloaded{
                   [&](const engine::other&) {},
                   [&](const engine::interface_loaded&) { on_ui_loaded(step); },
                   [&](const engine::game_code_loading&) {
                       // From a map the player stays on it until the next one has loaded.
                       if (in_menus(state)) state.map = map_load{map_verdict::loading};
                   },
                   [&](const engine::map_loaded&) {
                       if (state.is_ra3()) {
                           on_map_loaded(step);
                       } else if (!state.is_in_map()) {
                           // A map loaded before the mod answer came: followed once the answer
                           // names the arena mod.
                           if (current_question(state, question_kind::mod)) {
                               state.map = map_load{map_verdict::awaiting_mod};
                           } else {
                               state.map.reset();
                           }
                       }
                   },
                   [&](const engine::answer& answer) { on_answer(step, answer); },
                   [&](const engine::unknown_command& unknown) {
                       if (state.is_ra3() && equals_ignoring_case(unknown.name, "arena0") &&
                           answer_counts(step, question_kind::arena)) {
                           current_question(state, question_kind::arena).reset();
                           leave_map_unclassified(step, "The game does not know \"arena0\"");
                       }
                   },
                   [&](const engine::not_connected&) {
                       if (state.is_ra3() && answer_counts(step, question_kind::status)) {
                           current_question(state, question_kind::status).reset();
                           leave_map_unclassified(step, "No server status");
                       }
                   },
                   [&](const engine::key_line& key) {
                       if (state.is_ra3()) control(step, key_operation(key.key));
                   },
                   [&](const engine::state_echo_request&) {
                       step.out.after(REPLY_DELAY, {timer_kind::state_echo});
                   },
                   // Followed by the log's own rules (log_following.h).
                   [&](const engine::from_log&) {},
               },
               e);
}

void on_timer(step_context& step, const timer_purpose& purpose) {
    launcher_state& state = step.state;
    switch (purpose.kind) {
        case timer_kind::ask:
            on_ask_due(step, purpose);
            break;
        case timer_kind::answer_deadline:
            // The question it was set for, as its moment names it.
            on_question_lost(step, purpose.question, purpose.moment.made_in->question);
            break;
        case timer_kind::first_track:
            play_current(step);
            break;
        case timer_kind::announce:
            announce_title(step);
            break;
        case timer_kind::stop_music:
            stop_playback(step);
            break;
        case timer_kind::volume_patience:
            release_held_start(step);
            break;
        case timer_kind::state_echo:
            // The values are read when the answer goes out, not when it was asked for.
            step.out.send(std::string("echo is_ra3 = ") + truth_text(state.is_ra3()));
            step.out.send(std::string("echo is_in_map = ") + truth_text(state.is_in_map()));
            step.out.send(std::string("echo is_ra3_map = ") + truth_text(state.is_ra3_map()));
            break;
        case timer_kind::refusal:
            step.out.send(std::string(KEY_REFUSAL));
            break;
        case timer_kind::bind_keys:
            bind_keys_when_due(step);
            break;
        case timer_kind::mod_patience:
        case timer_kind::start_volume_patience:
            for (engine::answer& found : on_log_patience(step, purpose))
                handle_engine_event(step, std::move(found));
            break;
    }
}

}  // namespace q3al
