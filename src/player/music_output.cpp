#include "player/music_output.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <filesystem>
#include <stdexcept>

#include "state/diagnostics.h"
#include "state/files.h"

static_assert(MIX_MAX_VOLUME == 128, "mixer_volume counts on the library's own maximum");

namespace q3al {

// The open device and the one track it holds.
struct music_output::device {
    Mix_Music* music = nullptr;
};

music_output::music_output() {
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
    device_ = new device;
}

music_output::~music_output() {
    end_rest();
    std::lock_guard hold(mutex_);
    Mix_HaltMusic();
    if (device_->music != nullptr) Mix_FreeMusic(device_->music);  // the track goes before the device
    delete device_;
    Mix_CloseAudio();
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

std::optional<std::uint64_t> music_output::play(const std::string& path, double volume) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(utf8_path(path), error)) {
        print_line("[DEBUG] Track not found: " + path);
        return std::nullopt;
    }
    std::uint64_t generation = 0;
    {
        std::lock_guard hold(mutex_);
        Mix_Music* music = Mix_LoadMUS(path.c_str());
        if (music == nullptr) {
            print_line(std::string("[DEBUG] Couldn't start MP3 player': ") + Mix_GetError());
            return std::nullopt;
        }
        // Freeing the previous track halts it; only one track is ever held.
        if (device_->music != nullptr) Mix_FreeMusic(device_->music);
        device_->music = music;
        Mix_VolumeMusic(mixer_volume(volume));
        if (Mix_PlayMusic(music, 1) != 0) {
            print_line(std::string("[DEBUG] Couldn't start MP3 player': ") + Mix_GetError());
            return std::nullopt;
        }
        generation = ++generation_;
    }
    started();
    return generation;
}

std::optional<double> music_output::length() {
    std::lock_guard hold(mutex_);
    if (device_->music == nullptr) return std::nullopt;
    // Negative when the decoder cannot tell (a stream without a length in its header).
    const double seconds = Mix_MusicDuration(device_->music);
    if (!(seconds > 0)) return std::nullopt;
    return seconds;
}

void music_output::set_volume(double volume) {
    std::lock_guard hold(mutex_);
    Mix_VolumeMusic(mixer_volume(volume));
}

void music_output::stop() {
    std::lock_guard hold(mutex_);
    Mix_HaltMusic();
}

void music_output::pause() {
    std::lock_guard hold(mutex_);
    Mix_PauseMusic();
}

void music_output::resume() {
    {
        std::lock_guard hold(mutex_);
        Mix_ResumeMusic();
    }
    started();
}

music_output::reading music_output::now() {
    std::lock_guard hold(mutex_);
    return {Mix_PlayingMusic() != 0 && Mix_PausedMusic() == 0, generation_};
}

void music_output::started() {
    {
        std::lock_guard hold(mutex_);
        ++starts_;
    }
    changed_.notify_all();
}

unsigned music_output::starts() {
    std::lock_guard hold(mutex_);
    return starts_;
}

unsigned music_output::rest_until_music(unsigned seen) {
    std::unique_lock hold(mutex_);
    changed_.wait(hold, [&] { return rest_ended_ || starts_ != seen; });
    return starts_;
}

void music_output::end_rest() {
    {
        std::lock_guard hold(mutex_);
        rest_ended_ = true;
    }
    changed_.notify_all();
}

}  // namespace q3al
