#include "app/startup.h"
#include "platform/platform.h"
Assets assets;
Palette palette;
void mapPalette() {}
void runProgram() { startUp(); quitProgram(); }
void startUp() {}
void drawLoadingScreen() {}
SDL_Surface* loadImage(const char*) { return nullptr; }
void loadBlokSetPictures(int, bool) {}
void applyVolume() {}
void playRandomTrack() {}
void quitProgram() { platform::handBackToConsole(); }
