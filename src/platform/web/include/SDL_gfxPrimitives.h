// SDL_gfx's primitives for the build on SDL2 (platform/web): the one the game draws.
#pragma once

#include "SDL.h"

#define rectangleRGBA s12_rectangleRGBA
