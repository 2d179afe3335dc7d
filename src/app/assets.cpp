/*
 * Owns the global asset set and palette, and loads, swaps and frees what they hold. Pictures go
 * through loadImage, which converts them to the display format, so the screen must exist before
 * pictures or colours are prepared. Changing the blok set replaces each picture in its slot and
 * reports the first required file that failed. The audio functions ask mixerOpen before they touch
 * channels or close the device, so the program also runs without sound.
 */
#include "app/assets.h"

#include <SDL_image.h>
#include <cstdio>
#include <cstdlib>

#include "app/settings.h"
#include "platform/paths.h"
#include "platform/platform.h"

Assets assets;
Palette palette;

namespace {

// Pictures are named as in the data folder ("3.png").
void replacePicture(SDL_Surface*& slot, const char* name) {
    // The slot takes the result even when loading failed: the old picture is freed and the slot
    // becomes null, never a dangling pointer. Callers test the slot afterwards.
    SDL_Surface* fresh = loadImage(platform::DataFile(name));
    if (slot) SDL_FreeSurface(slot);
    slot = fresh;
}

// Outlives the call: the caller names the missing file.
const char* missing(const char* name) {
    // One shared buffer: the next call overwrites the name returned by the last.
    static platform::DataFile path("");
    path = platform::DataFile(name);
    return path;
}

}  // namespace

void mapPalette() {
    SDL_Surface* s = assets.screen;
    // Mapped values only fit the pixel format they were made for, so without a screen the palette
    // stays as it was.
    if (!s) return;
    SDL_PixelFormat* f = s->format;
    palette.black = SDL_MapRGB(f, 0, 0, 0);
    palette.grey = SDL_MapRGB(f, 160, 160, 160);
    palette.kind[0] = palette.black;
    palette.kind[1] = SDL_MapRGB(f, 200, 106, 0);
    palette.kind[2] = SDL_MapRGB(f, 200, 166, 0);
    palette.kind[3] = SDL_MapRGB(f, 76, 150, 0);
    palette.kind[4] = SDL_MapRGB(f, 0, 0, 160);
    palette.kind[5] = SDL_MapRGB(f, 86, 33, 116);
    palette.kind[6] = SDL_MapRGB(f, 175, 0, 0);
    palette.green = SDL_MapRGB(f, 76, 225, 0);
    palette.red = SDL_MapRGB(f, 255, 0, 0);
    palette.orange = SDL_MapRGB(f, 255, 102, 0);
}

SDL_Surface* loadImage(const char* path) {
    SDL_Surface* raw = IMG_Load(path);
    if (!raw) return nullptr;
    // The conversion makes a new surface, so the raw one is freed either way; the caller owns the
    // result.
    SDL_Surface* converted = SDL_DisplayFormatAlpha(raw);
    SDL_FreeSurface(raw);
    return converted;
}

const char* loadBlokSetPictures(int set, bool withLogo) {
    bool first = set == 1;
    // Stays 0 through every early return below, so a half-loaded set is never taken for a whole
    // one.
    assets.blokSet = 0;
    if (withLogo) {
        // An unreadable logo keeps the one on screen rather than leaving a hole.
        SDL_Surface* logo = loadImage(platform::DataFile(first ? "1.png" : "36.png"));
        if (logo) {
            if (assets.logo) SDL_FreeSurface(assets.logo);
            assets.logo = logo;
        }
    }
    // Both pointers are loaded before either is checked; so are both doors.
    const char* left = first ? "3.png" : "37.png";
    const char* right = first ? "4.png" : "38.png";
    replacePicture(assets.pointerLeft, left);
    replacePicture(assets.pointerRight, right);
    if (!assets.pointerLeft) return missing(left);
    if (!assets.pointerRight) return missing(right);
    const char* panel = first ? "5.png" : "43.png";
    replacePicture(assets.panelBackground, panel);
    // The intro pictures are optional: a missing one leaves null and does not fail the load.
    replacePicture(assets.introPictureA, first ? "26.png" : "41.png");
    replacePicture(assets.introPictureB, first ? "27.png" : "42.png");
    char name[16];
    for (int k = 1; k <= 6; ++k) {
        // Blok 1 is 6.png in the first set and 30.png in the second; blok 6 is 11.png or 35.png.
        std::snprintf(name, sizeof name, "%i.png", k + (first ? 5 : 29));
        replacePicture(assets.blokImages[k - 1], name);
        if (!assets.blokImages[k - 1]) return missing(name);
    }
    left = first ? "12.png" : "39.png";
    right = first ? "13.png" : "40.png";
    replacePicture(assets.doorLeft, left);
    replacePicture(assets.doorRight, right);
    if (!assets.doorLeft) return missing(left);
    if (!assets.doorRight) return missing(right);
    if (!assets.panelBackground) return missing(panel);
    assets.blokSet = first ? 1 : 2;
    return nullptr;
}

bool mixerOpen() {
    int frequency = 0, channels = 0;
    Uint16 format = 0;
    return Mix_QuerySpec(&frequency, &format, &channels) != 0;
}

void applyVolume() {
    // Without an audio device there are no channels to set.
    if (!mixerOpen()) return;
    Mix_VolumeMusic(settings.volume);
    Mix_Volume(-1, settings.volume);
}

namespace {

int32_t clampVolume(int32_t v) {
    if (v <= 0) return 0;
    if (v > 199) return 200;
    return v;
}

}  // namespace

void stepVolume(int step) {
    settings.volume = clampVolume(settings.volume + step);
    // Each volume is clamped on its own, so their distance can shrink at a limit: 195 and 100
    // stepped by 10 become 200 and 110, and a step back gives 190 and 100.
    settings.buttonVolume = clampVolume(settings.buttonVolume + step);
    applyVolume();
}

void playRandomTrack() {
    Mix_HaltMusic();
    // Also keeps the modulo below from dividing by zero.
    if (assets.trackCount <= 0) return;
    int i = rand() % assets.trackCount;
    if (assets.music[i]) Mix_PlayMusic(assets.music[i], -1);
}

void quitProgram() {
    // The mixer goes before the library it runs on, and only if it was opened.
    if (mixerOpen()) {
        if (assets.explosionSound) Mix_FreeChunk(assets.explosionSound);
        for (Mix_Music*& m : assets.music) {
            if (m) Mix_FreeMusic(m);
            m = nullptr;
        }
        Mix_CloseAudio();
    }
    assets.explosionSound = nullptr;
    SDL_Quit();
    platform::handBackToConsole();
}
