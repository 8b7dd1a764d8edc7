#include "music/music_output.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <semaphore>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "music/sdl_calls.h"
#include "music/session_bus.h"
#include "support/diagnostics.h"
#include "support/files.h"

static_assert(MIX_MAX_VOLUME == 128, "mixer_volume counts on the library's own maximum");

namespace q3al {

namespace {

const sdl_calls& sdl() { return sdl_library(); }

// The library tells the end of the music through one hook without an argument, so which start it
// ends is kept here: `sounding` is the start the library plays, 0 while the output halts or
// replaces it itself. The hook moves it to `ended` and wakes the one waiting for ends.
std::atomic<std::uint64_t> sounding{0};
std::atomic<std::uint64_t> ended{0};
std::atomic<bool> notices_stopped{false};
std::counting_semaphore<> end_posted{0};
// When the hook last saw a track end, on the steady clock: the device is released that long after.
std::atomic<music_output::clock::rep> ended_at{0};

// The device's opening and closing, against position(), which any thread may call.
std::mutex device_guard;
bool device_is_open = false;  // under device_guard

// Runs on the audio thread, and inside Mix_HaltMusic, with the library's lock held: it takes no
// lock of its own and touches no state, it only hands the end on.
void SDLCALL on_music_finished() {
    const std::uint64_t play = sounding.exchange(0);
    if (play == 0) return;  // a halt of the output's own, or no start of its own
    ended_at.store(music_output::clock::now().time_since_epoch().count());
    ended.store(play);
    end_posted.release();
}

// The library plays `play` from now on: a short track may already have ended before it was
// noted, unseen by the hook, and its end is told here. Either the hook takes the number or this
// does, never both.
void note_sounding(std::uint64_t play) {
    sounding.store(play);
    if (sdl().Mix_PlayingMusic() == 0 && sounding.exchange(0) == play) {
        ended.store(play);
        end_posted.release();
    }
}

// A start that failed has halted the track before all the same (the library halts it first): it
// goes on from where it was, or stays paused there, as the same start.
void restore(Mix_Music* before, std::uint64_t play, bool was_paused, double position) {
    if (sdl().Mix_PlayMusic(before, 1) != 0) return;
    if (position > 0) sdl().Mix_SetMusicPosition(position);
    if (was_paused) sdl().Mix_PauseMusic();
    note_sounding(play);
}

bool named(std::string_view extension, std::initializer_list<std::string_view> names) {
    for (std::string_view name : names) {
        if (extension.size() != name.size()) continue;
        bool same = true;
        for (std::size_t i = 0; i < name.size(); ++i) {
            same = same && std::toupper(static_cast<unsigned char>(extension[i])) == name[i];
        }
        if (same) return true;
    }
    return false;
}

// The format the library takes a file for by its name, as Mix_LoadMUS does; MUS_NONE leaves it
// to the library to tell from the bytes.
Mix_MusicType type_by_name(std::string_view path) {
    const std::size_t dot = path.rfind('.');
    if (dot == std::string_view::npos) return MUS_NONE;
    const std::string_view extension = path.substr(dot + 1);
    if (named(extension, {"WAV"})) return MUS_WAV;
    if (named(extension, {"MID", "MIDI", "KAR"})) return MUS_MID;
    if (named(extension, {"OGG"})) return MUS_OGG;
    if (named(extension, {"OPUS"})) return MUS_OPUS;
    if (named(extension, {"FLAC"})) return MUS_FLAC;
    if (named(extension, {"MPG", "MPEG", "MP3", "MAD"})) return MUS_MP3;
    if (named(extension,
              {"669", "AMF", "AMS", "DBM", "DSM", "FAR", "GDM", "IT",  "MED", "MDL", "MOD",
               "MOL", "MTM", "NST", "OKT", "PTM", "S3M", "STM", "ULT", "UMX", "WOW", "XM"}))
        return MUS_MOD;
    return MUS_NONE;
}

// Whether the decoder reads the whole file into memory: tracker modules and MIDI do. A file the
// library has to tell by its bytes is taken for a module unless they show a streamed format.
bool read_whole(Mix_MusicType type, std::FILE* stream) {
    if (type == MUS_MID || type == MUS_MOD) return true;
    if (type != MUS_NONE) return false;
    std::array<unsigned char, 4> magic{};
    const std::size_t got = std::fread(magic.data(), 1, magic.size(), stream);
    std::rewind(stream);
    if (got < magic.size()) return true;
    const std::string_view start(reinterpret_cast<const char*>(magic.data()), magic.size());
    const bool mpeg_frame = magic[0] == 0xFF && (magic[1] & 0xE0) == 0xE0;
    return !(start == "RIFF" || start == "FORM" || start == "OggS" || start == "fLaC" ||
             start.starts_with("ID3") || mpeg_frame);
}

}  // namespace

loaded_track::loaded_track(loaded_track&& other) noexcept
    : music_(std::exchange(other.music_, nullptr)), failure_(std::move(other.failure_)) {}

loaded_track& loaded_track::operator=(loaded_track&& other) noexcept {
    if (this != &other) {
        if (music_ != nullptr) sdl().Mix_FreeMusic(static_cast<Mix_Music*>(music_));
        music_ = std::exchange(other.music_, nullptr);
        failure_ = std::move(other.failure_);
    }
    return *this;
}

loaded_track::~loaded_track() {
    if (music_ != nullptr) sdl().Mix_FreeMusic(static_cast<Mix_Music*>(music_));
}

// The open device and the one track it holds.
struct music_output::device {
    Mix_Music* music = nullptr;
};

music_output::music_output(std::chrono::milliseconds release_after)
    : music_output(check_later{}, release_after) {
    std::string failure;
    if (!open_device(failure)) throw std::runtime_error(failure);
}

music_output::music_output(check_later, std::chrono::milliseconds release_after)
    : release_after_(release_after) {
    // SDL connects to the session bus as its audio starts, and would wait on a silent one for good.
    if (set_aside_silent_session_bus())
        print_line(
            "[DEBUG] The session bus does not answer: the music and the game go on without it");
    notices_stopped.store(false);
    ended.store(0);
}

music_output::~music_output() {
    end_notices_stop();
    std::lock_guard hold(mutex_);
    if (!library_ready_) return;  // nothing was loaded, nothing opened
    close_locked();
    sdl().Mix_Quit();
}

bool music_output::load_library_locked(std::string& failure) {
    if (library_ready_) return true;
    try {
        sdl_library();
    } catch (const std::runtime_error& e) {
        failure = e.what();
        return false;
    }
    // SDL would otherwise take SIGINT and SIGTERM for itself when audio starts, and the launcher
    // would no longer end on them.
    sdl().SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    sdl().Mix_Init(MIX_INIT_MP3 | MIX_INIT_OGG | MIX_INIT_FLAC);
    library_ready_ = true;
    return true;
}

bool music_output::open_locked(std::string& failure) {
    if (device_) return true;
    if (!load_library_locked(failure)) return false;
    std::lock_guard guard(device_guard);
    // The audio part of SDL goes with the device: it keeps a thread and, with a sound server, a
    // connection to it.
    if (sdl().SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        failure = sdl().SDL_GetError();
        return false;
    }
    // 4096 samples (about 0.09 s) a callback: background music needs no lower latency, and the
    // device wakes half as often as with 2048.
    if (sdl().Mix_OpenAudio(MIX_DEFAULT_FREQUENCY, MIX_DEFAULT_FORMAT, MIX_DEFAULT_CHANNELS,
                            4096) != 0) {
        failure = sdl().SDL_GetError();
        sdl().SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    device_ = std::make_unique<device>();
    sounding.store(0);
    sdl().Mix_HookMusicFinished(on_music_finished);
    sounded_ = clock::now();
    device_is_open = true;
    return true;
}

void music_output::close_locked() {
    if (!device_) return;
    std::lock_guard guard(device_guard);
    sdl().Mix_HookMusicFinished(nullptr);
    sounding.store(0);
    sdl().Mix_HaltMusic();
    if (device_->music != nullptr)
        sdl().Mix_FreeMusic(device_->music);  // the track goes before the device
    device_.reset();
    sdl().Mix_CloseAudio();
    sdl().SDL_QuitSubSystem(SDL_INIT_AUDIO);
    device_is_open = false;
}

bool music_output::open_device(std::string& failure) {
    std::function<void()> notice;
    {
        std::lock_guard hold(mutex_);
        if (!open_locked(failure)) return false;
        notice = opened_notice_;
    }
    if (notice) notice();
    return true;
}

void music_output::when_opened(std::function<void()> notice) {
    std::lock_guard hold(mutex_);
    opened_notice_ = std::move(notice);
}

std::optional<music_output::clock::time_point> music_output::release_when_quiet(
    clock::time_point now) {
    std::lock_guard hold(mutex_);
    if (!device_) return std::nullopt;
    if (sdl().Mix_PlayingMusic() != 0) return now + release_after_;  // paused too
    const clock::time_point end{clock::duration{ended_at.load()}};
    const clock::time_point due = std::max(sounded_, end) + release_after_;
    if (now < due) return due;
    close_locked();
    return std::nullopt;
}

bool music_output::device_open() {
    std::lock_guard hold(mutex_);
    return device_ != nullptr;
}

loaded_track music_output::load(const std::string& path) {
    loaded_track track;
    file_failure failure;
    auto file = open_regular_file(path, failure);
    if (!file) {
        track.failure_ = failure.missing ? "Track not found" : failure.reason;
        return track;
    }
    const Mix_MusicType type = type_by_name(path);
    // A link to /dev/zero is refused as no regular file; a huge module would be read whole.
    if (file->size > WHOLE_READ_LIMIT && read_whole(type, file->stream.get())) {
        track.failure_ =
            too_large_reason(WHOLE_READ_LIMIT) + " (a module or MIDI file is read whole)";
        return track;
    }
    // The library reads from the stream opened here, so that what was checked is what it reads.
    SDL_RWops* source = sdl().SDL_RWFromFP(file->stream.get(), SDL_TRUE);
    if (source == nullptr) {
        track.failure_ = sdl().SDL_GetError();
        return track;
    }
    file->stream.release();  // the library's from here on
    Mix_Music* music = sdl().Mix_LoadMUSType_RW(source, type, 1);
    if (music == nullptr) {
        track.failure_ = sdl().SDL_GetError();
        return track;
    }
    // An OGG file cut short after its headers loads, and then fails to start, and starting
    // halts the track before: a file that reports no length at all is refused here instead.
    // (Formats that cannot tell their length report less than 0.)
    if (sdl().Mix_MusicDuration(music) == 0.0) {
        sdl().Mix_FreeMusic(music);
        track.failure_ = "no sound in the file (it may be cut short)";
        return track;
    }
    track.music_ = music;
    return track;
}

play_outcome music_output::start(loaded_track track, double volume) {
    if (!track.ready()) return {std::nullopt, track.failure()};
    std::lock_guard hold(mutex_);
    if (!device_) return {std::nullopt, "the audio output is closed"};
    sounded_ = clock::now();
    Mix_Music* const music = static_cast<Mix_Music*>(track.music_);
    Mix_Music* const before = device_->music;
    const bool was_playing = before != nullptr && sdl().Mix_PlayingMusic() != 0;  // paused counts
    const bool was_paused = sdl().Mix_PausedMusic() != 0;
    const double position = was_playing ? sdl().Mix_GetMusicPosition(before) : 0.0;
    const int volume_before = sdl().Mix_VolumeMusic(-1);
    // The track before is replaced, and that is no end of it.
    const std::uint64_t play_before = sounding.exchange(0);
    sdl().Mix_VolumeMusic(mixer_volume(volume));
    if (sdl().Mix_PlayMusic(music, 1) != 0) {
        std::string reason = sdl().SDL_GetError();
        sdl().Mix_VolumeMusic(volume_before);
        if (was_playing) restore(before, play_before, was_paused, position);
        return {std::nullopt, std::move(reason)};
    }
    // Only one track is ever held: the one before goes once the new one sounds.
    track.music_ = nullptr;
    if (before != nullptr) sdl().Mix_FreeMusic(before);
    device_->music = music;
    note_sounding(++generation_);
    return {generation_, {}};
}

play_outcome music_output::play(const std::string& path, double volume) {
    return start(load(path), volume);
}

std::optional<double> music_output::length() {
    std::lock_guard hold(mutex_);
    if (!device_ || device_->music == nullptr) return std::nullopt;
    // Negative when the decoder cannot tell (a stream without a length in its header).
    const double seconds = sdl().Mix_MusicDuration(device_->music);
    if (!(seconds > 0)) return std::nullopt;
    return seconds;
}

track_tags music_output::tags() {
    std::lock_guard hold(mutex_);
    const Mix_Music* music = device_->music;
    if (music == nullptr) return {};
    return {shown_tag(sdl().Mix_GetMusicTitleTag(music)),
            shown_tag(sdl().Mix_GetMusicArtistTag(music)),
            shown_tag(sdl().Mix_GetMusicAlbumTag(music))};
}

double music_output::position() {
    // The library reads the stream it is playing under its own audio lock, not under this
    // output's lock, which a load holds for as long as it takes; a device being opened or closed
    // meanwhile has no track to tell of.
    const std::unique_lock guard(device_guard, std::try_to_lock);
    if (!guard.owns_lock() || !device_is_open) return 0.0;
    const double seconds = sdl().Mix_GetMusicPosition(nullptr);
    return seconds > 0 ? seconds : 0.0;
}

void music_output::set_volume(double volume) {
    std::lock_guard hold(mutex_);
    if (!device_) return;  // each start sets its volume
    sdl().Mix_VolumeMusic(mixer_volume(volume));
}

void music_output::stop() {
    std::lock_guard hold(mutex_);
    sounded_ = clock::now();
    if (!device_) return;
    sounding.store(0);  // a stop is no end of the track
    sdl().Mix_HaltMusic();
}

void music_output::pause() {
    std::lock_guard hold(mutex_);
    if (!device_) return;
    sdl().Mix_PauseMusic();
}

void music_output::resume() {
    std::lock_guard hold(mutex_);
    if (!device_) return;
    sdl().Mix_ResumeMusic();
}

music_output::reading music_output::now() {
    std::lock_guard hold(mutex_);
    if (!device_) return {false, generation_};
    return {sdl().Mix_PlayingMusic() != 0 && sdl().Mix_PausedMusic() == 0, generation_};
}

std::uint64_t music_output::wait_for_end() {
    for (;;) {
        end_posted.acquire();
        if (notices_stopped.load()) return 0;
        if (const std::uint64_t play = ended.exchange(0); play != 0) return play;
    }
}

void music_output::end_notices_stop() {
    notices_stopped.store(true);
    end_posted.release();
}

}  // namespace q3al
