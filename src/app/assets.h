// The asset set and audio: the screen, fonts, pictures, tracks and the sound
// effect, the palette, the volume, and the way out of the program.
#pragma once

#include <SDL.h>
#include <SDL_mixer.h>
#include <SDL_ttf.h>
#include <cstdint>

constexpr int TrackSlots = 6;

struct Assets {
    SDL_Surface* screen = nullptr;
    TTF_Font* fontSmall = nullptr;   // 12 pt
    TTF_Font* fontHuge = nullptr;    // 80 pt
    TTF_Font* fontLarge = nullptr;   // 18 pt
    TTF_Font* fontMedium = nullptr;  // 14 pt
    SDL_Surface* logo = nullptr;
    SDL_Surface* pointerLeft = nullptr;
    SDL_Surface* pointerRight = nullptr;
    SDL_Surface* panelBackground = nullptr;
    SDL_Surface* introPictureA = nullptr;
    SDL_Surface* introPictureB = nullptr;
    SDL_Surface* blokImages[6] = {};
    // The set the set-dependent pictures are of (1 or 2); 0 while none is whole.
    int blokSet = 0;
    SDL_Surface* doorLeft = nullptr;
    SDL_Surface* doorRight = nullptr;
    SDL_Surface* explosionFrames[12] = {};
    Mix_Music* music[TrackSlots] = {};
    int trackCount = 0;
    Mix_Chunk* explosionSound = nullptr;
};
extern Assets assets;

// The fixed colours, mapped to the screen's pixel format once.
struct Palette {
    Uint32 black = 0;
    Uint32 grey = 0;
    Uint32 kind[7] = {};  // element = blok kind 1..6
    Uint32 green = 0;
    Uint32 red = 0;
    Uint32 orange = 0;
};
extern Palette palette;
void mapPalette();

// Reads a picture and converts it to the display format with alpha; null if unreadable.
SDL_Surface* loadImage(const char* path);

// Loads the set-dependent pictures for a blok set (1, or anything else for the
// second set), releasing the previous ones. Returns the first required file
// that is missing (the caller shows the fatal screen), or null.
// withLogo: load the logo too (start-up loads set 1's logo itself).
const char* loadBlokSetPictures(int set, bool withLogo);

// Music and every sound channel to Settings.volume.
void applyVolume();
// Adds step to volume and buttonVolume (each kept in 0..200) and applies it.
void stepVolume(int step);
// Halt the music and loop a random one of the first trackCount tracks.
void playRandomTrack();

// Was the audio device opened?
bool mixerOpen();

// Frees the audio, shuts the library down and hands back to the console.
[[noreturn]] void quitProgram();
