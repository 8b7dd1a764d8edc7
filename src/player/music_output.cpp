#include "player/music_output.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <stdexcept>

#include "state/launcher_state.h"

static_assert(MIX_MAX_VOLUME == 128, "mixer_volume counts on the library's own maximum");

namespace q3al {

// What the state keeps of the open output: the loaded track, released with it.
struct audio_output {
    Mix_Music* music = nullptr;
    ~audio_output() {
        if (music != nullptr) Mix_FreeMusic(music);
    }
};

namespace {

audio_output* open_output() { return the_state().audio.get(); }

}  // namespace

void open_audio() {
    launcher_state& state = the_state();
    state_lock hold(state.mutex);
    if (state.audio) return;
    // SDL would otherwise take SIGINT and SIGTERM for itself when audio starts, and the launcher
    // would no longer end on them.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) throw std::runtime_error(SDL_GetError());
    Mix_Init(MIX_INIT_MP3 | MIX_INIT_OGG | MIX_INIT_FLAC);
    // 4096 samples (about 0.09 s) a callback: background music needs no lower latency, and the
    // device wakes half as often as with 2048.
    if (Mix_OpenAudio(MIX_DEFAULT_FREQUENCY, MIX_DEFAULT_FORMAT, MIX_DEFAULT_CHANNELS, 4096) != 0) {
        const std::string error = Mix_GetError();
        Mix_Quit();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        throw std::runtime_error(error);
    }
    state.audio = std::make_shared<audio_output>();
}

void close_audio() {
    launcher_state& state = the_state();
    state_lock hold(state.mutex);
    if (!state.audio) return;
    Mix_HaltMusic();
    state.audio.reset();  // frees the track before the device goes
    Mix_CloseAudio();
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool audio_is_open() { return open_output() != nullptr; }

void play_music_file(const std::string& path, double volume) {
    audio_output* output = open_output();
    if (output == nullptr) throw std::runtime_error("the audio output is not open");
    Mix_Music* music = Mix_LoadMUS(path.c_str());
    if (music == nullptr) throw std::runtime_error(Mix_GetError());
    // Freeing the previous track halts it; only one track is ever held.
    if (output->music != nullptr) Mix_FreeMusic(output->music);
    output->music = music;
    Mix_VolumeMusic(mixer_volume(volume));
    if (Mix_PlayMusic(music, 1) != 0) throw std::runtime_error(Mix_GetError());
    the_state().music_started();
}

void set_music_volume(double volume) {
    if (audio_is_open()) Mix_VolumeMusic(mixer_volume(volume));
}

void halt_music() {
    if (audio_is_open()) Mix_HaltMusic();
}

void pause_music() {
    if (audio_is_open()) Mix_PauseMusic();
}

void resume_music() {
    if (!audio_is_open()) return;
    Mix_ResumeMusic();
    the_state().music_started();
}

bool music_busy() { return audio_is_open() && Mix_PlayingMusic() != 0 && Mix_PausedMusic() == 0; }

}  // namespace q3al
