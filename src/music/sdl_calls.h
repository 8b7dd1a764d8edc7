// The calls the music output makes into SDL2 and SDL2_mixer, as one table. On Linux the libraries
// come with a module of their own (q3a-launcher-music.so) that is loaded when the audio output is
// first opened: they and what they link (decoders, sound servers, about seventy libraries) take
// longer to load than the rest of the launcher, and the game need not wait for them.
#pragma once

#include <SDL.h>
#include <SDL_mixer.h>

namespace q3al {

struct sdl_calls {
#define Q3AL_SDL_CALL(name) decltype(&::name) name
    Q3AL_SDL_CALL(SDL_SetHint);
    Q3AL_SDL_CALL(SDL_GetError);
    Q3AL_SDL_CALL(SDL_InitSubSystem);
    Q3AL_SDL_CALL(SDL_QuitSubSystem);
    Q3AL_SDL_CALL(SDL_RWFromFP);
    Q3AL_SDL_CALL(Mix_Init);
    Q3AL_SDL_CALL(Mix_Quit);
    Q3AL_SDL_CALL(Mix_OpenAudio);
    Q3AL_SDL_CALL(Mix_CloseAudio);
    Q3AL_SDL_CALL(Mix_HookMusicFinished);
    Q3AL_SDL_CALL(Mix_LoadMUSType_RW);
    Q3AL_SDL_CALL(Mix_FreeMusic);
    Q3AL_SDL_CALL(Mix_MusicDuration);
    Q3AL_SDL_CALL(Mix_PlayMusic);
    Q3AL_SDL_CALL(Mix_HaltMusic);
    Q3AL_SDL_CALL(Mix_PauseMusic);
    Q3AL_SDL_CALL(Mix_ResumeMusic);
    Q3AL_SDL_CALL(Mix_PlayingMusic);
    Q3AL_SDL_CALL(Mix_PausedMusic);
    Q3AL_SDL_CALL(Mix_VolumeMusic);
    Q3AL_SDL_CALL(Mix_GetMusicPosition);
    Q3AL_SDL_CALL(Mix_SetMusicPosition);
    Q3AL_SDL_CALL(Mix_GetMusicTitleTag);
    Q3AL_SDL_CALL(Mix_GetMusicArtistTag);
    Q3AL_SDL_CALL(Mix_GetMusicAlbumTag);
#undef Q3AL_SDL_CALL
};

// The table, loaded at the first call and kept; throws std::runtime_error when the module cannot
// be loaded. A program that links the libraries itself (Windows, the tests) uses its own.
const sdl_calls& sdl_library();

inline constexpr const char* SDL_CALLS_ENTRY = "q3al_sdl_calls";

}  // namespace q3al

// The module's entry point, found by the name SDL_CALLS_ENTRY.
extern "C" const q3al::sdl_calls* q3al_sdl_calls();
