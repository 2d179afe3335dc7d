#include "ui/draw.h"
Backdrop backdrop;
void drawTextSmall(SDL_Surface*, const char*, int, int, Uint8, Uint8, Uint8) {}
void drawTextMedium(SDL_Surface*, const char*, int, int, Uint8, Uint8, Uint8) {}
void drawTextLarge(SDL_Surface*, const char*, int, int, Uint8, Uint8, Uint8) {}
void drawTextHuge(SDL_Surface*, const char*, int, int, Uint8, Uint8, Uint8) {}
void drawTextCentredMedium(SDL_Surface*, const char*, int, Uint8, Uint8, Uint8) {}
void drawNumberSmall(SDL_Surface*, int, int, int, Uint8, Uint8, Uint8) {}
void drawNumberLarge(SDL_Surface*, int, int, int, Uint8, Uint8, Uint8) {}
SDL_Surface* renderTextMedium(const char*, Uint8, Uint8, Uint8) { return nullptr; }
SDL_Surface* renderNumberMedium(int, Uint8, Uint8, Uint8) { return nullptr; }
int textWidthLarge(const char*) { return 0; }
int centredX(int width) { return (320 - width) / 2; }
void putPixel(SDL_Surface*, int, int, Uint32) {}
void blendBox(SDL_Surface*, Sint16, Sint16, Sint16, Sint16, Uint32, Uint8) {}
void outlineBox(SDL_Surface*, int, int, int, int, Uint8, Uint8, Uint8, Uint8) {}
void blitRegion(SDL_Surface*, SDL_Surface*, int, int, int, int, int, int) {}
void blitWhole(SDL_Surface*, SDL_Surface*, int, int) {}
void presentFrame() {}
void closeDoors(int) {}
void openDoors() {}
void setBackdropFullScreen() {}
void setBackdropBoardArea() {}
void spawnParticle(Particle&) {}
void addParticles(int) {}
void refillBackdrop(int) {}
void drawBackdrop() {}
