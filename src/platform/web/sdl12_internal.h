// Shared by the files that serve the 1.2 API on SDL2: they see both worlds,
// the game's 1.2 records by their S12 names and SDL2 by its own.
#pragma once

#include "sdl12.h"

#include <SDL.h>

namespace sdl12 {

// A 1.2 surface record around the SDL2 surface that owns the pixels.
S12_Surface* wrap(SDL_Surface* inner);
inline SDL_Surface* inner(S12_Surface* s) { return s ? (SDL_Surface*)s->impl : nullptr; }
// SDL2's format for a 1.2 format record (cached, never freed).
SDL_PixelFormat* formatFor(const S12_PixelFormat* f);
// Sets the text SDL_GetError returns.
void fail(const char* text);

// In a browser: the save folder loaded from IndexedDB before the game reads
// it (at SDL_Init), and every sync done before it ends (at SDL_Quit).
// Nothing elsewhere.
void openWebStorage();
void flushWebStorage();

}  // namespace sdl12
