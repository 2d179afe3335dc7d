// Drawing toolkit: text in four sizes, numbers, translucent boxes, region
// copies, pixels, the door transitions and the starfield backdrop.
#pragma once

#include <SDL.h>
#include <cstdint>

#include "ui/pages.h"

// Full white, a channel of the texts' colour.
constexpr Uint8 White = 255;

void drawTextSmall(SDL_Surface* s, const char* text, int x, int y, Uint8 r, Uint8 g, Uint8 b);
void drawTextMedium(SDL_Surface* s, const char* text, int x, int y, Uint8 r, Uint8 g, Uint8 b);
void drawTextLarge(SDL_Surface* s, const char* text, int x, int y, Uint8 r, Uint8 g, Uint8 b);
void drawTextHuge(SDL_Surface* s, const char* text, int x, int y, Uint8 r, Uint8 g, Uint8 b);
void drawTextCentredMedium(SDL_Surface* s, const char* text, int y, Uint8 r, Uint8 g, Uint8 b);
void drawNumberSmall(SDL_Surface* s, int n, int x, int y, Uint8 r, Uint8 g, Uint8 b);
void drawNumberLarge(SDL_Surface* s, int n, int x, int y, Uint8 r, Uint8 g, Uint8 b);

// The caller places and frees these (SDL_FreeSurface); null for empty text.
SDL_Surface* renderTextMedium(const char* text, Uint8 r, Uint8 g, Uint8 b);
SDL_Surface* renderNumberMedium(int n, Uint8 r, Uint8 g, Uint8 b);

int textWidthLarge(const char* text);
int textWidthHuge(const char* text);
int textWidthSmall(const char* text);
// A line at the foot of a page: ((320 - w) / 2, y + 2).
void drawTextCentredSmall(SDL_Surface* s, const char* text, int y, Uint8 r, Uint8 g, Uint8 b);
// (320 - w) / 2, truncating toward zero.
int centredX(int width);

void putPixel(SDL_Surface* s, int x, int y, Uint32 colour);
// Mixes colour into the box (x1,y1)-(x2,y2), corners included, weight alpha/256.
// Clipped to the surface.
void blendBox(SDL_Surface* s, Sint16 x1, Sint16 y1, Sint16 x2, Sint16 y2, Uint32 colour, Uint8 alpha);
// One-pixel outline through the primitives library.
void outlineBox(SDL_Surface* s, int x1, int y1, int x2, int y2, Uint8 r, Uint8 g, Uint8 b, Uint8 a);
void blitRegion(SDL_Surface* src, SDL_Surface* dst, int sx, int sy, int dx, int dy, int w, int h);
// Whole picture at (x, y); nothing when the picture is absent.
void blitWhole(SDL_Surface* picture, SDL_Surface* dst, int x, int y);

// Fill the whole screen with the palette's black, the start of every frame.
void clearScreen();

// Present the back buffer and wait out the frame.
void presentFrame();

void closeDoors(int page);
void openDoors();

// The current menu page: backdrop, logo or pause banner, items, highlight.
void drawMenuPage();
// A page change behind the doors: close them onto page, draw it with its first
// item selected, open them.
void showMenuPage(int page);
void drawMenuItem(SDL_Surface* surface, const MenuItem& item);
// The bar under a selected item and the pointers either side of it.
void drawItemHighlight(SDL_Surface* surface, const MenuItem& item);
// A page's title at the top, centred and highlighted as a selected item.
void drawPageTitle(SDL_Surface* surface, const char* text);

struct Particle {
    int32_t x;
    int32_t y;
    int32_t depth;
    int32_t speed;
    int32_t kind;
};

constexpr int BackdropCapacity = 320 * 240 / 5;

struct Backdrop {
    Particle particles[BackdropCapacity];
    int32_t count = 0;
    int32_t spreadX = 16000;
    int32_t spreadY = 12000;
    int32_t centreX = 160;
    int32_t centreY = 120;
    int32_t width = 320;
    int32_t height = 240;
};
extern Backdrop backdrop;

void setBackdropFullScreen();
void setBackdropBoardArea();
void spawnParticle(Particle& p);
void addParticles(int n);
void refillBackdrop(int n);
void drawBackdrop();
