#include "player/player.h"

#include <exception>
#include <filesystem>
#include <vector>

#include "player/music_output.h"
#include "player/playlist.h"
#include "state/files.h"
#include "state/diagnostics.h"
#include "state/game_commands.h"
#include "state/launcher_state.h"
#include "state/text.h"

namespace q3al {

namespace {

constexpr double ANNOUNCE_DELAY = 0.1;

bool is_regular_file(const std::string& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(utf8_path(path), error);
}

// The next mode of the cycle sequential -> shuffle -> loop -> sequential.
const char* next_mode(const std::string& mode) {
    if (mode == MODE_SEQUENTIAL) return MODE_SHUFFLE;
    if (mode == MODE_SHUFFLE) return MODE_LOOP;
    return MODE_SEQUENTIAL;
}

// Next, previous and the pause first ask the game for its music volume, so that the music
// follows it. A question already on its way is not typed again: the engine reads its console a
// character or two a frame, and every byte typed shows on the player's screen.
void ask_for_volume(launcher_state& state, const char* setting) {
    if (may_ask(state.volumecheck, state.volume_asked)) {
        state.volume_asked = std::chrono::steady_clock::now();
        send_command(state.pty_proc, setting);
    }
    state.volumecheck = true;
}

void step_track(int direction, const char* volume_setting) {
    launcher_state& state = the_state();
    state_lock hold(state.mutex);
    if (state.playlist.empty()) return;
    ask_for_volume(state, volume_setting);
    if (state.current_mode != MODE_LOOP) {
        const std::size_t size = state.playlist.size();
        const std::size_t index = state.playlist_index;
        state.playlist_index = direction > 0 ? (index + 1) % size : (index + size - 1) % size;
    }
    play_current();
}

}  // namespace

std::string console_safe_title(std::string_view title) {
    std::string safe;
    std::size_t pos = 0;
    while (pos < title.size()) {
        const std::size_t start = pos;
        const char32_t c = next_code_point(title, pos);
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) continue;  // control characters, line breaks included
        if (c == U';') {
            safe += ',';
        } else {
            safe.append(title.substr(start, pos - start));
        }
    }
    return safe;
}

std::string announcement_command(std::string_view title) {
    return "echo\r\necho\r\necho\r\necho Playing: " + console_safe_title(title);
}

void play_current() {
    launcher_state& state = the_state();
    state_lock hold(state.mutex);
    if (state.playlist.empty()) return;
    const std::string track = state.playlist[state.playlist_index];
    if (!is_regular_file(track)) {
        print_line("[DEBUG] Track not found: " + track);
        return;
    }
    try {
        play_music_file(track, state.volume);
        state.is_playing = true;
        state.current_song = track_stem(track);
        print_line("[DEBUG] Playing: " + state.current_song + " at volume " + float_text(state.volume));
        // The title is read when the announcement goes out, so two quick starts announce the
        // second title twice.
        run_after(ANNOUNCE_DELAY, [] {
            launcher_state& state = the_state();
            state_lock hold(state.mutex);
            send_command(state.pty_proc, announcement_command(state.current_song));
        });
    } catch (const std::exception& e) {
        print_line(std::string("[DEBUG] Couldn't start MP3 player': ") + e.what());
    }
}

void next_track() { step_track(+1, "s_musicvolume"); }

void previous_track() { step_track(-1, "s_musicVolume"); }

void stop_playback() {
    launcher_state& state = the_state();
    state_lock hold(state.mutex);
    if (!audio_is_open()) return;  // after shutdown there is nothing left to halt
    halt_music();
    state.is_playing = false;
}

void toggle_pause() {
    launcher_state& state = the_state();
    state_lock hold(state.mutex);
    if (state.playlist.empty()) return;
    ask_for_volume(state, "s_musicVolume");
    if (!audio_is_open()) return;
    if (music_busy()) {
        pause_music();
        state.is_playing = false;
    } else {
        resume_music();
        state.is_playing = true;
    }
}

void change_mode() {
    launcher_state& state = the_state();
    state_lock hold(state.mutex);
    state.current_mode = next_mode(state.current_mode);
    print_line("[DEBUG] Mode changed to: " + state.current_mode);
    send_command(state.pty_proc, "echo _musicmode " + state.current_mode);
    replace_playlist(load_playlist(state.playlist_path));
}

}  // namespace q3al
