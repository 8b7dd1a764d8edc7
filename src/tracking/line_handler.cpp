#include "tracking/line_handler.h"

#include <algorithm>
#include <functional>
#include <random>
#include <string_view>
#include <utility>

#include "player/music_output.h"
#include "player/player.h"
#include "state/diagnostics.h"
#include "state/launcher_state.h"
#include "state/run_after.h"
#include "state/text.h"
#include "tracking/map_lists.h"

namespace q3al {

namespace {

using process = std::shared_ptr<game_process>;

// Sends a command a little later, as one serialised step like every other task.
void send_after(double seconds, const process& proc, std::string cmd) {
    run_after(seconds, [proc, cmd = std::move(cmd)] {
        state_lock hold(the_state().mutex);
        send_command(proc, cmd);
    });
}

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

// The music controls act in the menus, or on a map known as an arena map.
bool control_gate(const launcher_state& state) { return !state.is_in_map || state.is_ra3_map; }

// In the menus: no map loaded, none loading, none waiting for the mod answer to be followed.
bool in_menus(const launcher_state& state) {
    return !state.is_in_map && !state.map_loading && !state.map_load_pending;
}

void control(launcher_state& state, const process& proc, void (*operation)()) {
    if (control_gate(state)) {
        operation();
    } else {
        send_after(0.1, proc, "echo Music controls only available for RA3 maps.");
    }
}

// Asks a question a little later, unless the same question is still on its way.
void ask(bool& awaited, steady_time& asked, double seconds, const process& proc, const char* question) {
    if (may_ask(awaited, asked)) {
        asked = std::chrono::steady_clock::now();
        send_after(seconds, proc, question);
    }
    awaited = true;
}

void run_start(held_start start) {
    if (start == held_start::current_track) play_current();
    if (start == held_start::next_track) next_track();
}

// Starts the music held back for the game's volume, now that it is known (or waited for long
// enough).
void release_held_start(launcher_state& state) {
    state.game_volume_known = true;
    run_start(std::exchange(state.start_held, held_start::none));
}

constexpr double VOLUME_PATIENCE = 3.0;

// Starts the music, or holds the start back while the game's music volume has never been told
// and is being asked for: the first track then begins at the game's volume, not at the
// launcher's default. A start already held is replaced, so only one track ever begins.
void start_music(launcher_state& state, held_start start) {
    if (state.start_held == held_start::none && (state.game_volume_known || !state.volumecheck)) {
        run_start(start);
        return;
    }
    if (state.start_held == held_start::none) {
        run_after(VOLUME_PATIENCE, [] {
            launcher_state& state = the_state();
            state_lock hold(state.mutex);
            if (state.start_held != held_start::none) release_held_start(state);
        });
    }
    state.start_held = start;
}

// The music stops, and no held start may bring it back.
void silence(launcher_state& state) {
    state.start_held = held_start::none;
    stop_playback();
}

// The map check that the keys wait for: their text is long, and the engine reads its console a
// character or two a frame, so typed first they would hold the arena question back for seconds.
bool map_check_under_way(const launcher_state& state) {
    return (state.arenacheck && !may_ask(state.arenacheck, state.arena_asked)) ||
           (state.serverstatus_sent && !may_ask(state.serverstatus_sent, state.serverstatus_asked));
}

void bind_keys_when_due(launcher_state& state, const process& proc) {
    if (!state.bindings_due || !state.is_ra3 || map_check_under_way(state)) return;
    state.bindings_due = false;
    send_command(proc, KEY_BINDINGS);
}

// A map has finished loading under Rocket Arena 3: which arena is it?
void on_map_loaded(launcher_state& state, const process& proc) {
    state.is_in_map = true;
    state.map_loading = false;
    state.map_load_pending = false;
    ask(state.arenacheck, state.arena_asked, 0.5, proc, "arena0");
}

// The game's answer to "fs_game", asked for after the user-interface module has loaded.
void on_mod_answer(launcher_state& state, const std::string& line, const process& proc) {
    state.gametypecheck = false;
    if (!contains(line, "\"fs_game\" is:\"arena")) {
        state.is_ra3 = false;
        state.map_load_pending = false;
        state.bindings_due = false;
        state.start_held = held_start::none;
        if (state.is_playing) stop_playback();
        return;
    }
    if (!state.is_ra3) {
        print_line("[DEBUG] Active mod is Rocket Arena 3 - enabling music playback");
        state.is_ra3 = true;
        ask(state.volumecheck, state.volume_asked, 0.5, proc, "s_musicVolume");
        if (!state.playlist.empty()) {
            if (state.current_mode == MODE_SHUFFLE) {
                std::uniform_int_distribution<std::size_t> any(0, state.playlist.size() - 1);
                state.playlist_index = any(state.random);
            }
            // On a map the map's own check decides whether music plays.
            if (in_menus(state)) {
                if (state.game_volume_known) {
                    run_after(1.0, play_current);
                } else {
                    start_music(state, held_start::current_track);
                }
            }
        }
        // Once each time the mod becomes active: the engine keeps its bindings across map loads.
        state.bindings_due = true;
        run_after(0.2, [proc] {
            launcher_state& state = the_state();
            state_lock hold(state.mutex);
            bind_keys_when_due(state, proc);
        });
    } else if (!state.is_playing && in_menus(state) && state.start_held == held_start::none) {
        start_music(state, held_start::next_track);
    }
    if (state.map_load_pending) on_map_loaded(state, proc);
}

void on_showvars(const process& proc) {
    // The values are read when the answer goes out, not when it was asked for.
    run_after(0.1, [proc] {
        launcher_state& state = the_state();
        state_lock hold(state.mutex);
        send_command(proc, std::string("echo is_ra3 = ") + truth_text(state.is_ra3) +
                               "\r\necho is_in_map = " + truth_text(state.is_in_map) +
                               "\r\necho is_ra3_map = " + truth_text(state.is_ra3_map));
    });
}

void on_volume_answer(launcher_state& state, const std::string& line) {
    state.volumecheck = false;
    double volume = 0;
    try {
        volume = parse_music_volume(line);
    } catch (const volume_error&) {
        // The game has answered, if not with a number: a held start waits no longer.
        if (state.start_held != held_start::none) release_held_start(state);
        throw;
    }
    if (volume > 0 && volume != state.volume) {
        state.volume = volume;
        set_music_volume(volume);
        print_line("[DEBUG] Set music volume to " + float_text(volume) + " by game client.");
    }
    if (state.start_held != held_start::none) {
        release_held_start(state);
    } else {
        state.game_volume_known = true;
    }
}

// The game's answer to "arena0", asked for when a map has loaded.
void on_arena_answer(launcher_state& state, const std::string& line, const process& proc) {
    const bool same_map = line == state.last_arena0;
    state.last_arena0 = line;
    state.arenacheck = false;
    if (starts_with(line, "\"arena0\" is:\"Arena Number 1")) {
        print_line("[DEBUG] Not an RA3 map. Checking for override.");
        ask(state.serverstatus_sent, state.serverstatus_asked, 0.1, proc, "serverstatus");
    } else if (!same_map) {
        if (!Check_Arena_Blacklist(line)) {
            print_line("[DEBUG] RA3 map detected. Advancing track.");
            state.is_ra3_map = true;
            start_music(state, held_start::next_track);
        } else {
            print_line("[DEBUG] RA3 Arena found on blacklist - disabling music.");
            state.is_ra3_map = false;
            silence(state);
        }
        state.last_arena0_is_ra3_map = state.is_ra3_map;
    } else {
        // The same arena loaded again (a restart, the next round, or back from the menus): the
        // music goes on as it is, and the arena keeps its standing. Its keys work, and a
        // blacklisted one stays silent.
        state.is_ra3_map = state.last_arena0_is_ra3_map;
        if (!state.is_ra3_map && (state.is_playing || state.start_held != held_start::none)) silence(state);
    }
    bind_keys_when_due(state, proc);
}

// The "mapname" line of the server status, asked for on a map that reports no arena.
void on_map_name(launcher_state& state, const std::string& line, const process& proc) {
    state.serverstatus_sent = false;
    const std::vector<std::string> words = split_words(line);
    state.current_map = to_lower(words.empty() ? std::string() : words.back());
    state.ra3_maps = load_ra3_maps(state.ra3_maps_path);
    if (state.ra3_maps.count(state.current_map) != 0) {
        print_line("[DEBUG] Found override for: " + state.current_map + ". Advancing track.");
        state.is_ra3_map = true;
        start_music(state, held_start::next_track);
    } else {
        print_line("[DEBUG] Unknown map: " + state.current_map + ". Stopping playback.");
        state.is_ra3_map = false;
        state.start_held = held_start::none;
        run_after(0.3, stop_playback);
    }
    bind_keys_when_due(state, proc);
}

// The engine prints this when its user-interface module has loaded: in the menus, and with
// ioquake3-based clients also on every map load and disconnect. It is looked for in every line,
// so the search is built once.
bool is_ui_module_loading(std::string_view line) {
    static constexpr std::string_view ui_loading = "Loading vm file vm/ui.qvm...";
    static const std::boyer_moore_horspool_searcher searcher(ui_loading.begin(), ui_loading.end());
    return line.size() >= ui_loading.size() && std::search(line.begin(), line.end(), searcher) != line.end();
}

// The engine loads its game code only to enter a map. Taken at the start of the line only, so
// that nobody's chat can pretend it.
bool is_game_code_loading(std::string_view line) { return starts_with(line, "Loading vm file vm/cgame.qvm..."); }

}  // namespace

void handle_game_line(const std::string& line, const process& pty_proc) {
    launcher_state& state = the_state();
    state_lock hold(state.mutex);

    // Stage A: outside a map of Rocket Arena 3 no map counts as an arena map.
    if (!state.is_ra3 || !state.is_in_map) state.is_ra3_map = false;

    // Stage B: the mod, where the player is, and the state echo.
    if (is_ui_module_loading(line)) {
        state.is_in_map = false;
        state.map_loading = false;
        state.map_load_pending = false;
        ask(state.gametypecheck, state.gametype_asked, 0.3, pty_proc, "fs_game");
    } else if (state.gametypecheck && contains(line, "\"fs_game\" is:\"")) {
        on_mod_answer(state, line, pty_proc);
    } else if (starts_with(line, "]\\showvars")) {
        on_showvars(pty_proc);
    } else if (is_game_code_loading(line)) {
        state.map_loading = true;
    } else if (!state.is_ra3 && starts_with(line, "Com_TouchMemory:")) {
        // A map loaded before the mod answer came: followed once the answer names the arena mod.
        state.map_loading = false;
        state.map_load_pending = state.gametypecheck;
    }

    // Stage C: only under Rocket Arena 3, a line that has just switched it on included.
    if (!state.is_ra3) return;
    if (state.volumecheck && starts_with_ignoring_case(line, "\"s_musicvolume\"")) {
        on_volume_answer(state, line);
    } else if (starts_with(line, "]\\nexttrack")) {
        control(state, pty_proc, next_track);
    } else if (starts_with(line, "]\\prevtrack")) {
        control(state, pty_proc, previous_track);
    } else if (starts_with(line, "]\\pausetrack")) {
        control(state, pty_proc, toggle_pause);
    } else if (starts_with(line, "]\\musicmode")) {
        control(state, pty_proc, change_mode);
    } else if (starts_with(line, "Com_TouchMemory:")) {
        on_map_loaded(state, pty_proc);
    } else if (state.arenacheck && contains(line, "\"arena0\" is:")) {
        on_arena_answer(state, line, pty_proc);
    } else if (state.serverstatus_sent && contains(to_lower(line), "mapname")) {
        on_map_name(state, line, pty_proc);
    }
}

}  // namespace q3al
