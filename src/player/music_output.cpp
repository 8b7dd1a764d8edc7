#include "player/music_output.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <stdexcept>

#include "state/files.h"

static_assert(MIX_MAX_VOLUME == 128, "mixer_volume counts on the library's own maximum");

namespace q3al {

namespace {

// A start that failed has halted the track before all the same (the library halts it first): it
// goes on from where it was, or stays paused there. The track watcher cannot look in between, so
// to it this is no end of a track.
void restore(Mix_Music* before, bool was_paused, double position) {
    if (Mix_PlayMusic(before, 1) != 0) return;
    if (position > 0) Mix_SetMusicPosition(position);
    if (was_paused) Mix_PauseMusic();
}

}  // namespace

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

play_outcome music_output::play(const std::string& path, double volume) {
    if (const auto unreadable = unreadable_file(path)) {
        return {std::nullopt, unreadable->missing ? "Track not found" : unreadable->reason};
    }
    std::uint64_t generation = 0;
    {
        std::lock_guard hold(mutex_);
        Mix_Music* music = Mix_LoadMUS(path.c_str());
        if (music == nullptr) return {std::nullopt, Mix_GetError()};
        // An OGG file cut short after its headers loads, and then fails to start, and starting
        // halts the track before: a file that reports no length at all is refused here instead.
        // (Formats that cannot tell their length report less than 0.)
        if (Mix_MusicDuration(music) == 0.0) {
            Mix_FreeMusic(music);
            return {std::nullopt, "no sound in the file (it may be cut short)"};
        }
        Mix_Music* const before = device_->music;
        const bool was_playing = before != nullptr && Mix_PlayingMusic() != 0;  // paused counts
        const bool was_paused = Mix_PausedMusic() != 0;
        const double position = was_playing ? Mix_GetMusicPosition(before) : 0.0;
        const int volume_before = Mix_VolumeMusic(-1);
        Mix_VolumeMusic(mixer_volume(volume));
        if (Mix_PlayMusic(music, 1) != 0) {
            std::string reason = Mix_GetError();
            Mix_FreeMusic(music);
            Mix_VolumeMusic(volume_before);
            if (was_playing) restore(before, was_paused, position);
            return {std::nullopt, std::move(reason)};
        }
        // Only one track is ever held: the one before goes once the new one sounds.
        if (before != nullptr) Mix_FreeMusic(before);
        device_->music = music;
        generation = ++generation_;
    }
    started();
    return {generation, {}};
}

std::optional<double> music_output::length() {
    std::lock_guard hold(mutex_);
    if (device_->music == nullptr) return std::nullopt;
    // Negative when the decoder cannot tell (a stream without a length in its header).
    const double seconds = Mix_MusicDuration(device_->music);
    if (!(seconds > 0)) return std::nullopt;
    return seconds;
}

double music_output::position() {
    // The library reads the stream it is playing under its own audio lock, not under this
    // output's lock, which a load holds for as long as it takes.
    const double seconds = Mix_GetMusicPosition(nullptr);
    return seconds > 0 ? seconds : 0.0;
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
