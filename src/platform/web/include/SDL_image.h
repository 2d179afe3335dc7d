// SDL_image 1.2 names for the build on SDL2 (platform/web).
#pragma once

#include "SDL.h"

#define IMG_Load s12_IMG_Load
#define IMG_GetError s12_GetError
#define IMG_SetError s12_SetError
