#include "app/startup.h"

#include <SDL_image.h>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "app/savefile.h"
#include "engine/gamestate.h"
#include "platform/platform.h"
#include "ui/dialogs.h"
#include "ui/draw.h"
#include "ui/menuloop.h"
#include "ui/menus.h"
#include "ui/screens.h"

Assets assets;
Palette palette;

namespace {

// The loading screen's notice: six lines at these x positions.
const char* const noticeLines[6] = {
    "Welcome to Troka, a puzzle of bloks!",
    "Fire bloks into the rows and columns,",
    "push the lines along,",
    "make sets of three or more",
    "and see them burst.",
    "Have fun playing!",
};
const int noticeX[6] = {37, 40, 78, 68, 94, 92};

void replacePicture(SDL_Surface*& slot, const char* path) {
    SDL_Surface* fresh = loadImage(path);
    if (slot) SDL_FreeSurface(slot);
    slot = fresh;
}

void requirePicture(SDL_Surface* picture, const char* path) {
    if (!picture) showFatalScreen(path);
}

// Both are loaded before either is checked.
void replaceRequiredPair(SDL_Surface*& a, const char* pathA, SDL_Surface*& b, const char* pathB) {
    replacePicture(a, pathA);
    replacePicture(b, pathB);
    requirePicture(a, pathA);
    requirePicture(b, pathB);
}

}  // namespace

void mapPalette() {
    SDL_Surface* s = assets.screen;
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
    SDL_Surface* converted = SDL_DisplayFormatAlpha(raw);
    SDL_FreeSurface(raw);
    return converted;
}

void drawLoadingScreen() {
    SDL_Surface* s = assets.screen;
    if (!s) return;
    SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, 0, 0, 0));
    blitWhole(assets.logo, s, 103, 0);
    int h = assets.logo ? assets.logo->h : 0;
    for (int i = 0; i < 6; ++i) drawTextMedium(s, noticeLines[i], noticeX[i], h + 20 * i, 255, 255, 255);
    drawTextMedium(s, "Loading...", 130, h + 140, 255, 255, 255);
}

void loadBlokSetPictures(int set, bool withLogo) {
    bool first = set == 1;
    char path[32];
    if (withLogo) {
        // An unreadable logo keeps the one on screen rather than leaving a hole.
        SDL_Surface* logo = loadImage(first ? "data/1.png" : "data/36.png");
        if (logo) {
            if (assets.logo) SDL_FreeSurface(assets.logo);
            assets.logo = logo;
        }
    }
    replaceRequiredPair(assets.pointerLeft, first ? "data/3.png" : "data/37.png", assets.pointerRight,
                        first ? "data/4.png" : "data/38.png");
    const char* panel = first ? "data/5.png" : "data/43.png";
    replacePicture(assets.panelBackground, panel);
    replacePicture(assets.introPictureA, first ? "data/26.png" : "data/41.png");
    replacePicture(assets.introPictureB, first ? "data/27.png" : "data/42.png");
    for (int k = 1; k <= 6; ++k) {
        std::snprintf(path, sizeof path, "data/%i.png", k + (first ? 5 : 29));
        replacePicture(assets.blokImages[k - 1], path);
        requirePicture(assets.blokImages[k - 1], path);
    }
    replaceRequiredPair(assets.doorLeft, first ? "data/12.png" : "data/39.png", assets.doorRight,
                        first ? "data/13.png" : "data/40.png");
    requirePicture(assets.panelBackground, panel);
}

namespace {
bool mixerOpen() {
    int frequency = 0, channels = 0;
    Uint16 format = 0;
    return Mix_QuerySpec(&frequency, &format, &channels) != 0;
}
}  // namespace

void applyVolume() {
    // Without an audio device there are no channels to set.
    if (!mixerOpen()) return;
    Mix_VolumeMusic(settings.volume);
    Mix_Volume(-1, settings.volume);
}

void playRandomTrack() {
    Mix_HaltMusic();
    if (assets.trackCount <= 0) return;
    int i = rand() % assets.trackCount;
    if (assets.music[i]) Mix_PlayMusic(assets.music[i], -1);
}

void startUp() {
    std::srand((unsigned)std::time(nullptr));

    platform::prepareDesktop();
    SDL_Init(SDL_INIT_TIMER | SDL_INIT_AUDIO | SDL_INIT_VIDEO | SDL_INIT_JOYSTICK);

    assets.screen = SDL_SetVideoMode(320, 240, 16, SDL_HWSURFACE | SDL_DOUBLEBUF);
    if (!assets.screen) {
        // Nothing to draw a message on: say it on the terminal instead.
        std::fprintf(stderr, "troka: cannot open the 320x240 16-bit screen: %s\n", SDL_GetError());
        std::exit(1);
    }
    SDL_WM_SetCaption("Troka", "Troka");

    assets.joystick = SDL_JoystickOpen(0);
    platform::initInput();

    TTF_Init();
    assets.fontSmall = TTF_OpenFont("data/1.ttf", 12);
    assets.fontHuge = TTF_OpenFont("data/1.ttf", 80);
    assets.fontLarge = TTF_OpenFont("data/1.ttf", 18);
    assets.fontMedium = TTF_OpenFont("data/1.ttf", 14);
    if (!assets.fontSmall || !assets.fontHuge || !assets.fontLarge || !assets.fontMedium)
        showFatalScreen("data/1.ttf");

    assets.logo = loadImage("data/1.png");
    if (!assets.logo) showFatalScreen("data/1.png");

    SDL_ShowCursor(SDL_DISABLE);

    drawLoadingScreen();
    SDL_Flip(assets.screen);

    buildMenus();
    loadSaveFile();
    mapPalette();

    Mix_OpenAudio(22050, AUDIO_S16LSB, 2, 256);
    Mix_Volume(-1, 128);
    assets.trackCount = 5;
    char path[32];
    for (int i = 0; i < TrackSlots; ++i) {
        std::snprintf(path, sizeof path, "data/%i.ogg", i + 1);
        assets.music[i] = Mix_LoadMUS(path);
    }
    SDL_RWops* wav = SDL_RWFromFile("data/1.wav", "rb");
    assets.explosionSound = wav ? Mix_LoadWAV_RW(wav, 1) : nullptr;
    Mix_VolumeMusic(settings.volume);

    // Start-up has set 1's logo already; the second set brings its own.
    loadBlokSetPictures(settings.blokSet, settings.blokSet != 1);

    platform::initFrameClock();

    setBackdropFullScreen();
    refillBackdrop(100 + rand() % 300);

    for (int i = 0; i < 12; ++i) {
        std::snprintf(path, sizeof path, "data/%i.png", i + 14);
        assets.explosionFrames[i] = loadImage(path);
    }
    for (int i = 0; i < 12; ++i) {
        if (!assets.explosionFrames[i]) {
            std::snprintf(path, sizeof path, "data/%i.png", i + 14);
            showFatalScreen(path);
        }
    }

    newBoard();
    platform::delayMs(3000);
    setBackdropFullScreen();
    platform::removeFile("music.raw");
}

void runProgram() {
    startUp();
    showIntro();
    runMenuLoop();
    quitProgram();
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
