#include "core/mod_following.h"

#include <random>
#include <string>

#include "core/key_bindings.h"
#include "core/map_following.h"
#include "core/music_holds.h"
#include "core/player.h"
#include "core/questions.h"

namespace q3al {

namespace {

constexpr double MOD_QUESTION_DELAY = 0.3;
constexpr double VOLUME_QUESTION_DELAY = 0.5;
constexpr double FIRST_TRACK_DELAY = 1.0;

void on_other_mod(step_context& step) {
    launcher_state& state = step.state;
    state.activation = state.next_serial();
    state.mod = game_mod::other;
    // A map that loaded meanwhile is not followed under another mod.
    if (state.map && state.map->verdict == map_verdict::awaiting_mod) state.map.reset();
    state.bindings_due = false;
    forget_map_questions(state);
    state.questions[static_cast<std::size_t>(question_kind::volume)] = {};
    drop_held_start(state);
    if (music_on(state)) stop_playback(step);
}

}  // namespace

// In the menus: no map loaded, none loading, none waiting for the mod answer to be followed.
bool in_menus(const launcher_state& state) { return !state.map; }

void bind_keys_when_due(step_context& step) {
    if (!step.state.bindings_due || !step.state.is_ra3()) return;
    step.state.bindings_due = false;
    // An engine followed through its log ran the bindings from the keys file at its start.
    if (!step.state.log) step.out.send(KEY_BINDINGS);
}

void on_ui_loaded(step_context& step) {
    launcher_state& state = step.state;
    state.map.reset();
    // A start held for a map's verdict has none to wait for in the menus: the mod's answer starts
    // the music there.
    drop_held_start(state, hold_reason::verdict);
    // The map that raised them is left: their answers would be about no map.
    forget_map_questions(state);
    // A mod question typed and not answered yet has not been run: the game prints the answer as it
    // runs the question, and its lines come in order. So it runs after this load (the ioquake3
    // client loads its interface once more while it loads a map named on its command line), and
    // its answer tells the mod of this load: it stands as this load's question, typed now.
    const std::optional<question>& typed = current_question(state, question_kind::mod);
    if (typed && typed->awaited(step.now)) {
        retype_unanswered(step, question_kind::mod);
        return;
    }
    ask(step, question_kind::mod, "fs_game", MOD_QUESTION_DELAY);
}

// The game's answer to "fs_game", asked for after the user-interface module has loaded: any mod
// folder whose name begins with "arena" is Rocket Arena 3.
void on_mod_answer(step_context& step, const std::string& mod) {
    launcher_state& state = step.state;
    current_question(state, question_kind::mod).reset();
    if (!mod.starts_with("arena")) {
        on_other_mod(step);
        return;
    }
    if (!state.is_ra3()) {
        step.out.print("[DEBUG] Active mod is Rocket Arena 3 - enabling music playback");
        state.mod = game_mod::arena;
        state.activation = state.next_serial();
        ask(step, question_kind::volume, "s_musicVolume", VOLUME_QUESTION_DELAY);
        if (!state.playlist.empty()) {
            if (state.current_mode == play_mode::shuffle) {
                std::uniform_int_distribution<std::size_t> any(0, state.playlist.size() - 1);
                state.playlist_index = any(state.random);
            }
            // On a map the map's own check decides whether music plays.
            if (in_menus(state)) {
                if (state.game_volume_known) {
                    step.out.after(FIRST_TRACK_DELAY, {timer_kind::first_track});
                } else {
                    start_music(step, held_start::current_track);
                }
            }
        }
        // Once each time the mod becomes active (the engine keeps its bindings across map loads),
        // right behind the volume question and never behind a map's: a slow console reads what it
        // is typed a byte a frame, and the first track waits for the volume's answer.
        state.bindings_due = true;
        step.out.after(VOLUME_QUESTION_DELAY, {timer_kind::bind_keys});
    } else if (!music_on(state) && in_menus(state)) {
        // Music that does not play starts in the menus, unless a start is already on its way.
        start_music(step, held_start::next_track);
    }
    if (state.map && state.map->verdict == map_verdict::awaiting_mod) on_map_loaded(step);
}

}  // namespace q3al
