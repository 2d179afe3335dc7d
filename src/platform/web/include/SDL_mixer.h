// SDL_mixer 1.2 names for the build on SDL2 (platform/web).
#pragma once

#include "SDL.h"

// Renames mixer calls to the s12_ functions declared in sdl12.h; chunks and music are opaque
// handles that go back into those functions.
typedef S12_Chunk Mix_Chunk;
typedef S12_Music Mix_Music;

#define MIX_DEFAULT_FREQUENCY 22050
#define MIX_DEFAULT_FORMAT AUDIO_S16LSB
#define MIX_DEFAULT_CHANNELS 2
#define MIX_MAX_VOLUME 128

#define Mix_OpenAudio s12_Mix_OpenAudio
#define Mix_CloseAudio s12_Mix_CloseAudio
#define Mix_QuerySpec s12_Mix_QuerySpec
#define Mix_Volume s12_Mix_Volume
#define Mix_VolumeMusic s12_Mix_VolumeMusic
#define Mix_LoadMUS s12_Mix_LoadMUS
#define Mix_FreeMusic s12_Mix_FreeMusic
#define Mix_PlayMusic s12_Mix_PlayMusic
#define Mix_HaltMusic s12_Mix_HaltMusic
#define Mix_PlayingMusic s12_Mix_PlayingMusic
#define Mix_LoadWAV_RW s12_Mix_LoadWAV_RW
// The RWops opened here has no other holder, so freesrc is 1 and the loader closes it.
#define Mix_LoadWAV(file) s12_Mix_LoadWAV_RW(s12_RWFromFile(file, "rb"), 1)
#define Mix_FreeChunk s12_Mix_FreeChunk
#define Mix_PlayChannelTimed s12_Mix_PlayChannelTimed
// Ticks of -1 sets no time limit, so the chunk plays through its loops.
#define Mix_PlayChannel(channel, chunk, loops) s12_Mix_PlayChannelTimed(channel, chunk, loops, -1)
#define Mix_HaltChannel s12_Mix_HaltChannel
#define Mix_Playing s12_Mix_Playing
#define Mix_GetError s12_GetError
#define Mix_SetError s12_SetError
