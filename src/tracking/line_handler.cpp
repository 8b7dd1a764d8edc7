#include "tracking/line_handler.h"

#include <algorithm>
#include <functional>
#include <random>
#include <string_view>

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

void control(launcher_state& state, const process& proc, void (*operation)()) {
    if (control_gate(state)) {
        operation();
    } else {
        send_after(0.1, proc, "echo Music controls only available for RA3 maps.");
    }
}

// The game's answer to "fs_game", asked for after the user-interface module has loaded.
void on_mod_answer(launcher_state& state, const std::string& line, const process& proc) {
    state.gametypecheck = false;
    if (!contains(line, "\"fs_game\" is:\"arena")) {
        state.is_ra3 = false;
        if (state.is_playing) stop_playback();
        return;
    }
    if (!state.is_ra3) {
        print_line("[DEBUG] Active mod is Rocket Arena 3 - enabling music playback");
        state.is_ra3 = true;
        state.volumecheck = true;
        send_after(0.5, proc, "s_musicVolume");
        if (!state.playlist.empty()) {
            if (state.current_mode == MODE_SHUFFLE) {
                std::uniform_int_distribution<std::size_t> any(0, state.playlist.size() - 1);
                state.playlist_index = any(state.random);
            }
            run_after(1.0, play_current);
        }
    } else if (!state.is_playing) {
        next_track();
    }
    send_after(0.2, proc, KEY_BINDINGS);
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
    const double volume = parse_music_volume(line);
    if (volume > 0 && volume != state.volume) {
        state.volume = volume;
        set_music_volume(volume);
        print_line("[DEBUG] Set music volume to " + float_text(volume) + " by game client.");
    }
}

// The game's answer to "arena0", asked for when a map has loaded.
void on_arena_answer(launcher_state& state, const std::string& line, const process& proc) {
    const bool same_map = line == state.last_arena0;
    state.last_arena0 = line;
    state.arenacheck = false;
    if (starts_with(line, "\"arena0\" is:\"Arena Number 1")) {
        print_line("[DEBUG] Not an RA3 map. Checking for override.");
        state.serverstatus_sent = true;
        send_after(0.1, proc, "serverstatus");
    } else if (!same_map) {
        if (!Check_Arena_Blacklist(line)) {
            print_line("[DEBUG] RA3 map detected. Advancing track.");
            state.is_ra3_map = true;
            next_track();
        } else {
            print_line("[DEBUG] RA3 Arena found on blacklist - disabling music.");
            state.is_ra3_map = false;
            stop_playback();
        }
    }
    // The same answer as last time: the music goes on as it is.
}

// The "mapname" line of the server status, asked for on a map that reports no arena.
void on_map_name(launcher_state& state, const std::string& line) {
    state.serverstatus_sent = false;
    const std::vector<std::string> words = split_words(line);
    state.current_map = to_lower(words.empty() ? std::string() : words.back());
    state.ra3_maps = load_ra3_maps(state.ra3_maps_path);
    if (state.ra3_maps.count(state.current_map) != 0) {
        print_line("[DEBUG] Found override for: " + state.current_map + ". Advancing track.");
        state.is_ra3_map = true;
        next_track();
    } else {
        print_line("[DEBUG] Unknown map: " + state.current_map + ". Stopping playback.");
        state.is_ra3_map = false;
        run_after(0.3, stop_playback);
    }
}

// The engine prints this when its user-interface module has loaded: in the menus, after a game
// has started and after every map. It is looked for in every line, so the search is built once.
bool is_ui_module_loading(std::string_view line) {
    static constexpr std::string_view ui_loading = "Loading vm file vm/ui.qvm...";
    static const std::boyer_moore_horspool_searcher searcher(ui_loading.begin(), ui_loading.end());
    return line.size() >= ui_loading.size() && std::search(line.begin(), line.end(), searcher) != line.end();
}

}  // namespace

void handle_game_line(const std::string& line, const process& pty_proc) {
    launcher_state& state = the_state();
    state_lock hold(state.mutex);

    // Stage A: outside a map of Rocket Arena 3 no map counts as an arena map.
    if (!state.is_ra3 || !state.is_in_map) state.is_ra3_map = false;

    // Stage B: the mod, and the state echo.
    if (is_ui_module_loading(line)) {
        state.gametypecheck = true;
        state.is_in_map = false;
        send_after(0.3, pty_proc, "fs_game");
    } else if (state.gametypecheck && contains(line, "\"fs_game\" is:\"")) {
        on_mod_answer(state, line, pty_proc);
    } else if (starts_with(line, "]\\showvars")) {
        on_showvars(pty_proc);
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
        state.is_in_map = true;
        state.arenacheck = true;
        send_after(0.5, pty_proc, "arena0");
    } else if (state.arenacheck && contains(line, "\"arena0\" is:")) {
        on_arena_answer(state, line, pty_proc);
    } else if (state.serverstatus_sent && contains(to_lower(line), "mapname")) {
        on_map_name(state, line);
    }
}

}  // namespace q3al
