#include "core/line_handler.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <string_view>
#include <utility>

#include "core/engine_lines.h"
#include "core/log_following.h"
#include "core/map_lists.h"
#include "core/moments.h"
#include "core/player.h"
#include "core/questions.h"
#include "support/text.h"

namespace q3al {

namespace {

constexpr double MOD_QUESTION_DELAY = 0.3;
constexpr double VOLUME_QUESTION_DELAY = 0.5;
constexpr double FIRST_TRACK_DELAY = 1.0;
constexpr double REPLY_DELAY = 0.1;
constexpr double ARENA_QUESTION_DELAY = 0.5;
constexpr double STATUS_QUESTION_DELAY = 0.1;
constexpr double UNKNOWN_MAP_STOP_DELAY = 0.3;
// How long a start held for the game's volume waits for its answer at most.
constexpr double VOLUME_PATIENCE = 3.0;

// In the menus: no map loaded, none loading, none waiting for the mod answer to be followed.
bool in_menus(const launcher_state& state) { return !state.map; }

// The verdict on the map. One that comes back after the player has left the map for the menus
// leaves none: only a map has one.
void judge_map(launcher_state& state, map_verdict verdict) {
    if (state.is_in_map()) state.map = map_load{verdict};
}

const phase::held* held_for(const launcher_state& state, hold_reason reason) {
    const auto* held = std::get_if<phase::held>(&state.music);
    return held && held->until == reason ? held : nullptr;
}

// A music control where the controls do nothing: the game shows why.
void refuse(step_context& step) { step.out.after(REPLY_DELAY, {timer_kind::refusal}); }

void control(step_context& step, void (*operation)(step_context&)) {
    if (control_gate(step.state)) {
        operation(step);
    } else {
        refuse(step);
    }
}

void run_start(step_context& step, held_start start) {
    if (start == held_start::current_track) play_current(step);
    if (start == held_start::next_track) next_track(step);
}

// Starts the music held back for the game's volume, now that it is known (or waited for long
// enough).
void release_held_start(step_context& step) {
    step.state.game_volume_known = true;
    if (const phase::held* held = held_for(step.state, hold_reason::volume)) {
        const held_start start = held->start;
        step.state.music = phase::stopped{};
        run_start(step, start);
    }
}

// The held start waits VOLUME_PATIENCE for the volume's answer, counted from when the game has
// read the question; an earlier wait no longer counts.
void wait_for_volume(step_context& step) {
    auto& held = std::get<phase::held>(step.state.music);
    held.wait = step.state.next_serial();
    step.out.after(VOLUME_PATIENCE, {timer_kind::volume_patience});
}

// Starts the music, or holds the start back while the game's music volume has never been told
// and is being asked for: the first track then begins at the game's volume, not at the
// launcher's default. A start already held is replaced, so only one track ever begins. The wait
// starts once the game has read the question. A start held for the map's verdict goes now: the
// verdict is what it waited for.
void start_music(step_context& step, held_start start) {
    launcher_state& state = step.state;
    if (auto* held = std::get_if<phase::held>(&state.music);
        held && held->until == hold_reason::volume) {
        held->start = start;
        return;
    }
    const std::optional<question>& volume = current_question(state, question_kind::volume);
    if (state.game_volume_known || !volume) {
        run_start(step, start);
        return;
    }
    // Nothing sounds before the game's volume is known.
    if (state.status() != music_status::stopped ||
        std::holds_alternative<phase::starting>(state.music))
        stop_playback(step);
    state.music = phase::held{hold_reason::volume, start};
    if (volume->read()) wait_for_volume(step);
}

// The music stops, and no held start may bring it back.
void silence(step_context& step) { stop_playback(step); }

// Music that sounds, is on its way or is held: a paused track is left paused.
bool music_on(const launcher_state& state) {
    return !std::holds_alternative<phase::stopped>(state.music) &&
           !std::holds_alternative<phase::paused>(state.music);
}

// The map whose question went unanswered is taken for one that is not an arena; the next map is
// followed as usual, even when it reports the arena last heard of.
void leave_map_unclassified(step_context& step, std::string_view why) {
    launcher_state& state = step.state;
    step.out.print("[DEBUG] " + std::string(why) + " - taking this map for one that is not an arena.");
    judge_map(state, map_verdict::unknown);
    state.last_arena.reset();
    silence(step);
}

void bind_keys_when_due(step_context& step) {
    if (!step.state.bindings_due || !step.state.is_ra3()) return;
    step.state.bindings_due = false;
    step.out.send(KEY_BINDINGS);
}

// The arena and the server status are about one map: once it is left, neither a current question
// nor one whose time ran out has an answer that counts.
void forget_map_questions(launcher_state& state) {
    state.questions[static_cast<std::size_t>(question_kind::arena)] = {};
    state.questions[static_cast<std::size_t>(question_kind::status)] = {};
}

void on_ui_loaded(step_context& step) {
    launcher_state& state = step.state;
    state.map.reset();
    // A start held for a map's verdict has none to wait for in the menus: the mod's answer starts
    // the music there.
    if (held_for(state, hold_reason::verdict)) state.music = phase::stopped{};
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

// A map has finished loading under Rocket Arena 3: which arena is it? Until its check comes back,
// a map loaded straight from another keeps that map's standing.
void on_map_loaded(step_context& step) {
    launcher_state& state = step.state;
    state.map = map_load{map_verdict::asked, state.is_ra3_map()};
    state.questions[static_cast<std::size_t>(question_kind::status)] = {};
    state.map_serial = state.next_serial();
    ask(step, question_kind::arena, "arena0", ARENA_QUESTION_DELAY);
}

void on_other_mod(step_context& step) {
    launcher_state& state = step.state;
    state.activation = state.next_serial();
    state.mod = game_mod::other;
    // A map that loaded meanwhile is not followed under another mod.
    if (state.map && state.map->verdict == map_verdict::awaiting_mod) state.map.reset();
    state.bindings_due = false;
    forget_map_questions(state);
    state.questions[static_cast<std::size_t>(question_kind::volume)] = {};
    if (std::holds_alternative<phase::held>(state.music)) state.music = phase::stopped{};
    if (music_on(state)) stop_playback(step);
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

void on_volume_answer(step_context& step, const std::string& value) {
    launcher_state& state = step.state;
    current_question(state, question_kind::volume).reset();
    double volume = 0;
    try {
        volume = parse_music_volume_value(value);
    } catch (const volume_error& e) {
        // The game has answered, if not with a number: a held start waits no longer.
        step.out.print(std::string("[DEBUG] ") + e.what());
        release_held_start(step);
        return;
    }
    if (volume > 0 && volume != state.volume) {
        state.volume = volume;
        step.out.add(actions::set_volume{volume});
        step.out.print("[DEBUG] Set music volume to " + float_text(volume) + " by game client.");
    }
    release_held_start(step);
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
        step.out.add(actions::read_list{list_kind::arena_blacklist, state.arena0_bl_path, arena, moment});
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

// The map's name from the server status, asked for on the map `moment`, which reports no arena.
void on_map_name(step_context& step, const std::string& name, stamp moment) {
    launcher_state& state = step.state;
    current_question(state, question_kind::status).reset();
    const std::string map = to_lower(name);
    step.out.add(actions::read_list{list_kind::map_overrides, state.ra3_maps_path, map, moment});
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
        if (std::holds_alternative<phase::held>(state.music)) state.music = phase::stopped{};
        step.out.after(UNKNOWN_MAP_STOP_DELAY, {timer_kind::stop_music});
    }
}

void take_answer(step_context& step, const engine::answer& answer, stamp moment) {
    switch (answer.kind) {
        case question_kind::mod: on_mod_answer(step, answer.value); break;
        case question_kind::volume: on_volume_answer(step, answer.value); break;
        case question_kind::arena: on_arena_answer(step, answer.value, moment); break;
        case question_kind::status: on_map_name(step, answer.value, moment); break;
    }
}

// An answer after its question's time ran out is still taken when it can mean only one thing: no
// newer question of its kind is outstanding, and for the arena and the server status, the player
// is still on the map it is about. The fallback given at the deadline is then undone.
void take_late_answer(step_context& step, const engine::answer& answer) {
    launcher_state& state = step.state;
    const std::optional<question>& lapsed = lapsed_question(state, answer.kind);
    if (!lapsed) return;
    const bool about_a_map =
        answer.kind == question_kind::arena || answer.kind == question_kind::status;
    if (about_a_map && (!still_counts(state, lapsed->moment) || !state.is_in_map())) return;
    const std::optional<question> late = take_late(step, answer.kind);
    if (!late) return;
    step.out.print("[DEBUG] Late answer to " + late->text + " taken.");
    take_answer(step, answer, late->moment);
}

// An answer counts only while its question is current, or late while it can mean only one
// thing; the mod is followed under every mod, the rest only under Rocket Arena 3.
void on_answer(step_context& step, const engine::answer& answer) {
    if (answer.kind != question_kind::mod && !step.state.is_ra3()) return;
    if (!answer_counts(step, answer.kind)) {
        take_late_answer(step, answer);
        return;
    }
    take_answer(step, answer, current_question(step.state, answer.kind)->moment);
}

void (*key_operation(music_key key))(step_context&) {
    switch (key) {
        case music_key::previous: return previous_track;
        case music_key::next: return next_track;
        case music_key::pause: return toggle_pause;
        case music_key::mode: break;
    }
    return change_mode;
}

bool equals_ignoring_case(std::string_view text, std::string_view lower) {
    return text.size() == lower.size() && starts_with_ignoring_case(text, lower);
}

// The question's time ran out after the game read it, or it never reached the game: its fallback
// is given, and it is kept for an answer that may still come.
void on_question_lost(step_context& step, question_kind kind, std::uint64_t serial) {
    const std::optional<question> lost = give_up(step, kind, serial);
    if (!lost) return;
    switch (lost->kind) {
        case question_kind::arena:
        case question_kind::status:
            if (step.state.is_ra3() && still_counts(step.state, lost->moment)) {
                leave_map_unclassified(step, "No answer to \"" + lost->text + "\"");
            }
            break;
        case question_kind::volume:
            release_held_start(step);
            break;
        case question_kind::mod:
            // Nothing was learnt: the mod stays as it was, and the next interface load asks again.
            // A map loaded meanwhile stays waiting for a late answer.
            break;
    }
}

}  // namespace

bool control_gate(const launcher_state& state) { return !state.is_in_map() || state.is_ra3_map(); }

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

void on_text_read(step_context& step, const events::text_read& notice) {
    launcher_state& state = step.state;
    // The questions of one line share its number.
    for (const question_kind kind : kinds_of_current(state, notice.serial)) {
        if (!notice.read) {
            on_question_lost(step, kind, notice.serial);
            continue;
        }
        const question* read = on_question_read(step, kind, notice.serial);
        if (read && kind == question_kind::volume && held_for(state, hold_reason::volume))
            wait_for_volume(step);
    }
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
        case timer_kind::first_track: play_current(step); break;
        case timer_kind::announce: announce_title(step); break;
        case timer_kind::stop_music: stop_playback(step); break;
        case timer_kind::volume_patience:
            release_held_start(step);
            break;
        case timer_kind::state_echo:
            // The values are read when the answer goes out, not when it was asked for.
            step.out.send(std::string("echo is_ra3 = ") + truth_text(state.is_ra3()));
            step.out.send(std::string("echo is_in_map = ") + truth_text(state.is_in_map()));
            step.out.send(std::string("echo is_ra3_map = ") + truth_text(state.is_ra3_map()));
            break;
        case timer_kind::refusal: step.out.send(std::string(KEY_REFUSAL)); break;
        case timer_kind::bind_keys: bind_keys_when_due(step); break;
        case timer_kind::mod_patience:
        case timer_kind::start_volume_patience:
            for (engine::answer& found : on_log_patience(step, purpose))
                handle_engine_event(step, std::move(found));
            break;
    }
}

namespace {

// Play, and the play-pause key on music that is not playing, also start the music when it has
// been stopped (unless a start is already on its way), which the pause key in the game does not.
void start_or_resume(step_context& step) {
    if (std::holds_alternative<phase::paused>(step.state.music)) {
        toggle_pause(step);
    } else if (std::holds_alternative<phase::stopped>(step.state.music)) {
        play_current(step);
    }
}

void play_or_pause(step_context& step) {
    if (step.state.is_playing()) {
        toggle_pause(step);
    } else {
        start_or_resume(step);
    }
}

void pause_if_playing(step_context& step) {
    if (step.state.is_playing()) toggle_pause(step);
}

// Shuffle and repeat as a desktop knows them, on the play modes: shuffle is "shuffle", repeating
// the track is "loop", and neither is "sequential". A mode that is already in force stays.
void enter_mode(step_context& step, play_mode mode) {
    if (step.state.current_mode != mode) set_mode(step, mode);
}

void leave_mode(step_context& step, play_mode mode) {
    if (step.state.current_mode == mode) set_mode(step, play_mode::sequential);
}

void shuffle_on(step_context& step) { enter_mode(step, play_mode::shuffle); }
void shuffle_off(step_context& step) { leave_mode(step, play_mode::shuffle); }
void loop_track(step_context& step) { enter_mode(step, play_mode::loop); }
void loop_playlist(step_context& step) { leave_mode(step, play_mode::loop); }

// The game keeps the music volume as its own setting: the desktop's volume is typed into it, and
// the music follows the game's answer as it follows the keys' volume questions. The setting and
// its question go as one line, so that the question cannot overtake the setting in the queue.
void set_game_volume(step_context& step, double fraction) {
    if (!std::isfinite(fraction)) return;
    // Three decimals are finer than anyone hears, and every byte typed shows on the screen.
    const double volume = std::round(std::clamp(fraction, 0.0, 1.0) * 1000) / 1000;
    ask(step, question_kind::volume, join_commands({"s_musicvolume " + float_text(volume), "s_musicVolume"}),
        0);
}

}  // namespace

void on_media_control(step_context& step, const events::media_control& media) {
    // Under another mod the desktop's keys are ignored, as the keys in the game are.
    if (!step.state.is_ra3()) return;
    switch (media.command) {
        case media_command::next: control(step, next_track); break;
        case media_command::previous: control(step, previous_track); break;
        case media_command::play_pause: control(step, play_or_pause); break;
        case media_command::play: control(step, start_or_resume); break;
        case media_command::pause: control(step, pause_if_playing); break;
        case media_command::stop: control(step, stop_playback); break;
        case media_command::shuffle_on: control(step, shuffle_on); break;
        case media_command::shuffle_off: control(step, shuffle_off); break;
        case media_command::loop_track: control(step, loop_track); break;
        case media_command::loop_playlist:
            control(step, loop_playlist);
            break;
        case media_command::set_volume:
            if (control_gate(step.state)) {
                set_game_volume(step, media.volume);
            } else {
                refuse(step);
            }
            break;
    }
}

}  // namespace q3al
