#include "app/startup.h"

#include <SDL_image.h>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "app/savefile.h"
#include "engine/gamestate.h"
#include "modes/modes.h"
#include "platform/platform.h"
#include "ui/dialogs.h"
#include "ui/draw.h"
#include "ui/menuloop.h"
#include "ui/menus.h"
#include "ui/screens.h"

void connectLayers() {
    connectModeHooks();
    connectMenuHooks();
}

void startUp() {
    connectLayers();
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
    if (!loadSaveFile()) showFatalScreen(SaveFilePath);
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
    if (const char* missing = loadBlokSetPictures(settings.blokSet, settings.blokSet != 1))
        showFatalScreen(missing);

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

