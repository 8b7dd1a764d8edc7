/*
 * Holds the addresses of the SDL2 and SDL2_mixer functions in one table, which sdl_library()
 * reaches by a direct call or through the loaded module.
 */
#include "music/sdl_calls.h"

// C linkage keeps the symbol equal to SDL_CALLS_ENTRY, by which the module's loader looks it up.
extern "C" const q3al::sdl_calls* q3al_sdl_calls() {
    // Filled by position, so the order must match the fields of sdl_calls: Mix_PauseMusic and
    // Mix_ResumeMusic share a type, and swapping them would still compile.
    static const q3al::sdl_calls calls{&SDL_SetHint,
                                       &SDL_GetError,
                                       &SDL_InitSubSystem,
                                       &SDL_QuitSubSystem,
                                       &SDL_RWFromFP,
                                       &Mix_Init,
                                       &Mix_Quit,
                                       &Mix_OpenAudio,
                                       &Mix_CloseAudio,
                                       &Mix_HookMusicFinished,
                                       &Mix_LoadMUSType_RW,
                                       &Mix_FreeMusic,
                                       &Mix_MusicDuration,
                                       &Mix_PlayMusic,
                                       &Mix_HaltMusic,
                                       &Mix_PauseMusic,
                                       &Mix_ResumeMusic,
                                       &Mix_PlayingMusic,
                                       &Mix_PausedMusic,
                                       &Mix_VolumeMusic,
                                       &Mix_GetMusicPosition,
                                       &Mix_SetMusicPosition,
                                       &Mix_GetMusicTitleTag,
                                       &Mix_GetMusicArtistTag,
                                       &Mix_GetMusicAlbumTag};
    return &calls;
}
