// SDL_ttf 2.0 names for the build on SDL2 (platform/web).
#pragma once

#include "SDL.h"

// Renames the font calls to the s12_ functions declared in sdl12.h, with the font itself an opaque
// handle passed back to them.
typedef S12_Font TTF_Font;

#define TTF_Init s12_TTF_Init
#define TTF_WasInit s12_TTF_WasInit
#define TTF_Quit s12_TTF_Quit
#define TTF_OpenFont s12_TTF_OpenFont
#define TTF_CloseFont s12_TTF_CloseFont
#define TTF_FontHeight s12_TTF_FontHeight
#define TTF_FontAscent s12_TTF_FontAscent
#define TTF_FontDescent s12_TTF_FontDescent
#define TTF_FontLineSkip s12_TTF_FontLineSkip
#define TTF_FontFaceFamilyName s12_TTF_FontFaceFamilyName
#define TTF_SizeText s12_TTF_SizeText
#define TTF_GlyphMetrics s12_TTF_GlyphMetrics
#define TTF_RenderText_Blended s12_TTF_RenderText_Blended
// Font errors share the one SDL error text with the mixer and image names.
#define TTF_GetError s12_GetError
#define TTF_SetError s12_SetError
