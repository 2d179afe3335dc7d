// SDL_gfx's frame-rate manager for the build on SDL2 (platform/web).
#pragma once

#include "SDL.h"

typedef S12_FPSmanager FPSmanager;

#define FPS_UPPER_LIMIT 200
#define FPS_LOWER_LIMIT 1
#define FPS_DEFAULT 30

#define SDL_initFramerate s12_initFramerate
#define SDL_setFramerate s12_setFramerate
#define SDL_getFramerate s12_getFramerate
#define SDL_framerateDelay s12_framerateDelay
