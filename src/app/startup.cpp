#include "app/startup.h"

#include <SDL_image.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <nlohmann/json.hpp>
#include <string>
#include <unistd.h>

#include "app/controlsfile.h"
#include "app/replayfile.h"
#include "app/savefile.h"
#include "engine/gamestate.h"
#include "modes/challenges.h"
#include "modes/modes.h"
#include "modes/watch.h"
#include "online/daily.h"
#include "online/state.h"
#include "platform/desktop.h"
#include "platform/paths.h"
#include "platform/platform.h"
#include "ui/dialogs.h"
#include "ui/draw.h"
#include "ui/menuloop.h"
#include "ui/menus.h"
#include "ui/screens.h"

namespace {

// A desktop's close button or a signal: store what a pause stores; a game in
// progress is dropped.
void storeAndQuit() {
    writeSaveFile();
    quitProgram();
}

// Installed, a missing save only means a first run: the file it starts from is
// the one to name.
const char* unreadableSave() {
    bool none = access(SaveFilePath, F_OK) != 0;
    return none && !platform::locations.handheldLayout ? SaveInitialPath : SaveFilePath;
}

}  // namespace

void connectLayers() {
    connectModeHooks();
    connectMenuHooks();
}

void startUp() {
    connectLayers();
    platform::setQuitHook(quitProgram);
    std::srand((unsigned)std::time(nullptr));

    platform::prepareDesktop();
    SDL_Init(SDL_INIT_TIMER | SDL_INIT_VIDEO | SDL_INIT_JOYSTICK | (platform::unseen ? 0 : SDL_INIT_AUDIO));

    assets.screen = SDL_SetVideoMode(320, 240, 16, SDL_HWSURFACE | SDL_DOUBLEBUF);
    if (!assets.screen) {
        // Nothing to draw a message on: say it on the terminal instead.
        std::fprintf(stderr, "troka: cannot open the 320x240 16-bit screen: %s\n", SDL_GetError());
        std::exit(1);
    }
    SDL_WM_SetCaption("Troka", "Troka");
    platform::windowOpened(assets.screen);

    platform::initInput();

    TTF_Init();
    const platform::DataFile font("1.ttf");
    assets.fontSmall = TTF_OpenFont(font, 12);
    assets.fontHuge = TTF_OpenFont(font, 80);
    assets.fontLarge = TTF_OpenFont(font, 18);
    assets.fontMedium = TTF_OpenFont(font, 14);
    if (!assets.fontSmall || !assets.fontHuge || !assets.fontLarge || !assets.fontMedium)
        showFatalScreen(font);

    const platform::DataFile logo("1.png");
    assets.logo = loadImage(logo);
    if (!assets.logo) showFatalScreen(logo);

    SDL_ShowCursor(SDL_DISABLE);

    drawLoadingScreen();
    SDL_Flip(assets.screen);

    buildMenus();
    if (!loadSaveFile()) showFatalScreen(unreadableSave());
    loadControlsFile();
    startOnline(onlineServerOption, std::getenv("TROKA_SERVER"));
    platform::setQuitHook(storeAndQuit);
    mapPalette();

    // Unseen, nobody hears it either: no mixer thread decoding music beside play.
    if (!platform::unseen) {
        Mix_OpenAudio(22050, AUDIO_S16LSB, 2, 256);
        Mix_Volume(-1, 128);
        assets.trackCount = 5;
        for (int i = 0; i < TrackSlots; ++i) assets.music[i] = Mix_LoadMUS(platform::DataFile("%i.ogg", i + 1));
        SDL_RWops* wav = SDL_RWFromFile(platform::DataFile("1.wav"), "rb");
        assets.explosionSound = wav ? Mix_LoadWAV_RW(wav, 1) : nullptr;
        Mix_VolumeMusic(settings.volume);
    }

    // Start-up has set 1's logo already; the second set brings its own.
    if (const char* missing = loadBlokSetPictures(settings.blokSet, settings.blokSet != 1))
        showFatalScreen(missing);

    platform::initFrameClock();

    setBackdropFullScreen();
    refillBackdrop(100 + rand() % 300);

    for (int i = 0; i < 12; ++i) assets.explosionFrames[i] = loadImage(platform::DataFile("%i.png", i + 14));
    for (int i = 0; i < 12; ++i)
        if (!assets.explosionFrames[i]) showFatalScreen(platform::DataFile("%i.png", i + 14));

    gs.rules = startUpState();
    freshBoardView();
    // The day's game whose answer never came, while the loading screen is up;
    // a verifier sends nothing.
    if (!platform::unseen) resendPendingDaily();
    platform::delayMs(3000);
    setBackdropFullScreen();
    // The console build's leftover; an installed game has no business with
    // files in whatever folder the player started it from.
    if (platform::locations.handheldLayout) platform::removeFile("music.raw");
}

void runReplayProgram(const char* file) {
    Replay replay;
    char why[200];
    bool readable = readReplayFile(file, &replay, why, sizeof why);
    startUp();
    if (readable) {
        watchReplay(replay, gameForReplay(replay.header));
    } else {
        std::fprintf(stderr, "troka: %s: %s\n", file, why);
    }
    quitProgram();
}

namespace {

// The JSON line: the verified game's values (the header's only for what it
// was played with), so that a server need not trust the file.
std::string verdictJson(const char* file, const Replay* replay, const PlaybackVerdict* v, const std::string& reason) {
    nlohmann::ordered_json j;
    j["file"] = file;
    j["ok"] = reason.empty();
    j["reason"] = reason;
    if (replay && v) {
        const ReplayHeader& h = replay->header;
        j["mode"] = h.mode;
        j["level"] = h.level;
        // JavaScript's numbers hold 53 bits; a seed has 64.
        j["seed"] = std::to_string(h.seed);
        j["rulesVersion"] = h.rulesVersion;
        j["scores"] = std::vector<int32_t>(v->scores, v->scores + std::clamp(h.players, 1, 6));
        j["shots"] = v->shots;
        j["destroyed"] = v->destroyed;
        j["seconds"] = v->seconds;
        j["hintsUsed"] = v->hintsUsed;
        j["result"] = v->result;
        j["bestShot"] = v->bests.points;
        j["mostSets"] = v->bests.sets;
        j["mostBloks"] = v->bests.bloks;
        j["creditedTime"] = v->creditedTime;
    }
    // A file name need not be UTF-8; JSON must be.
    return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

std::string verifyLine(const char* file, bool json, int* status) {
    Replay replay;
    char why[200];
    if (!readReplayFile(file, &replay, why, sizeof why)) {
        *status = 2;
        std::string reason = std::string("cannot be read: ") + why;
        return json ? verdictJson(file, nullptr, nullptr, reason) : std::string(file) + ": " + reason;
    }
    const ReplayHeader& h = replay.header;
    PlaybackVerdict v = verifyReplay(replay, gameForReplay(replay.header));
    char reason[160] = "";
    if (v.claim[0])
        std::snprintf(reason, sizeof reason, "differs: %s", v.claim);
    else if (!v.matched)
        std::snprintf(reason, sizeof reason, "differs from frame %d on", (int)v.badFrame);
    if (!v.matched && *status == 0) *status = 1;
    if (json) return verdictJson(file, &replay, &v, reason);
    char scores[96] = "";
    if (h.mode == MultiPlayer) {
        int used = std::snprintf(scores, sizeof scores, "scores");
        for (int p = 0; p < h.players && p < 6; ++p)
            used += std::snprintf(scores + used, sizeof scores - used, " %d", v.scores[p]);
    } else {
        std::snprintf(scores, sizeof scores, "score %d", v.scores[0]);
    }
    return std::string(file) + ": " + replayGameName(h) + ", " + scores + ": " + (v.matched ? "ok" : reason);
}

int runVerifyProgram(const std::vector<const char*>& files, bool json) {
    platform::unseen = true;
    startUp();
    int status = 0;
    for (const char* file : files) {
        std::string line = verifyLine(file, json, &status);
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
    }
    // The sound and timer threads stop before the program returns.
    Mix_CloseAudio();
    SDL_Quit();
    return status;
}

void runProgram() {
    startUp();
    showIntro();
    runMenuLoop();
    quitProgram();
}

