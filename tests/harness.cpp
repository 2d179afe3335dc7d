/*
 * Runs the game inside the test process and takes control back with a long jump. run() puts its
 * hooks into platform::testHooks, marks the return point and calls an entry; the frame hook, the
 * exit hook or finish() then jumps back with a code that becomes the RunEnd. The test's function
 * is called from the frame hook, where it can push buttons and read assets.screen. A run's state
 * sits in file-level variables, so runs cannot nest. makeWorkDir() comes before a run that needs
 * data/, and cleanUp() comes last.
 */
#include "harness.h"

#include <SDL_image.h>
#include <SDL_mixer.h>
#include <SDL_ttf.h>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "app/assets.h"
#include "app/savefile.h"
#include "app/startup.h"
#include "engine/gamestate.h"
#include "engine/replay.h"
#include "engine/scoring.h"
#include "modes/challenges.h"
#include "modes/modes.h"
#include "modes/results.h"
#include "modes/review.h"
#include "modes/tutorial.h"
#include "online/playnow.h"
#include "online/state.h"
#include "platform/gamepad.h"
#include "platform/keymap.h"
#include "platform/net.h"
#include "platform/paths.h"
#include "platform/platform.h"
#include "ui/draw.h"
#include "ui/menuloop.h"
#include "ui/menus.h"

namespace fs = std::filesystem;

namespace harness {

namespace {

// Filled by run() and good only while that call is still on the stack, so finish() and the hooks
// must not fire outside a run.
std::jmp_buf jumpOut;
const std::function<void(uint64_t)>* frameFn = nullptr;
uint64_t frameLimit = 0;
uint64_t framesSeen = 0;
bool finishedByTest = false;
std::vector<std::string> workDirs;

// setjmp returns 0 on its first pass, so no jump may carry 0. Codes are therefore a RunEnd plus
// one: ProgramQuit, which is 0, travels as 1 and run() takes the one off again.
[[noreturn]] void jumpBack(int code) { std::longjmp(jumpOut, code); }

// The limit is checked before the test's function is called: with a limit of 3 the function sees
// frames 1, 2 and 3, and the fourth ends the run as FrameLimit.
void onFrame() {
    ++framesSeen;
    if (framesSeen > frameLimit) jumpBack(1 + FrameLimit);
    if (frameFn && *frameFn) (*frameFn)(framesSeen);
}

void onExit(int) { jumpBack(1 + ProgramQuit); }

void wholeProgram() { runProgram(); }

}  // namespace

std::string makeWorkDir() {
    char pattern[] = "/tmp/troka-test-XXXXXX";
    char* dir = mkdtemp(pattern);
    if (!dir) {
        std::perror("mkdtemp");
        std::abort();
    }
    fs::copy(fs::path(TROKA_SOURCE_DIR) / "data", fs::path(dir) / "data",
             fs::copy_options::recursive);
    // A clean clone may hold only the initial save; the tests play on a live one.
    fs::path data = fs::path(dir) / "data";
    if (!fs::exists(data / platform::SaveFileName) && fs::exists(data / platform::InitialSaveName))
        fs::copy_file(data / platform::InitialSaveName, data / platform::SaveFileName);
    fs::current_path(dir);
    workDirs.push_back(dir);
    // What start-up does first, for tests that call into the game without it.
    connectLayers();
    return dir;
}

void removeDataFile(const std::string& name) { fs::remove(fs::path("data") / name); }

void writeSaveLines(const std::vector<std::string>& lines) {
    std::ofstream out("data/2.png", std::ios::trunc);
    for (const std::string& l : lines) out << l << "\n";
}

// Line ends are stripped, so what writeSaveLines() wrote comes back as the same list. A missing
// file gives an empty one.
std::vector<std::string> readSaveLines() {
    std::vector<std::string> lines;
    std::ifstream in("data/2.png");
    std::string l;
    while (std::getline(in, l)) lines.push_back(l);
    return lines;
}

void menuEntry() {
    startUp();
    runMenuLoop();
    quitProgram();
}

void startUpEntry() {
    startUp();
    finish();
}

bool emulated() {
    const char* e = std::getenv("TROKA_EMULATED");
    return e && *e && *e != '0';
}

void freePlayEntry() {
    startUp();
    startFreePlay();
    finish();
}

void gridEntry() {
    startUp();
    runChallengeGrid();
    finish();
}

RunEnd run(const std::function<void(uint64_t)>& fn, uint64_t maxFrames, void (*entry)()) {
    frameFn = &fn;
    frameLimit = maxFrames;
    framesSeen = 0;
    finishedByTest = false;
    platform::testHooks.active = true;
    platform::netFindThisMachineOnly = true;
    platform::testHooks.onFrame = onFrame;
    platform::testHooks.onExit = onExit;
    platform::testHooks.manualTimers = true;
    // Passed twice when the run is cut short: first with 0, which enters the entry, then with the
    // jump's code, which skips it. A frame limit arrives as 3 and leaves as 2, FrameLimit.
    int code = setjmp(jumpOut);
    if (code == 0) {
        (entry ? entry : wholeProgram)();
        // An entry that returns counts as finished.
        code = 1 + Finished;
    }
    frameFn = nullptr;
    return (RunEnd)(code - 1);
}

void finish() { jumpBack(1 + Finished); }

void press(int button) { platform::pushButton(button, true); }
void release(int button) { platform::pushButton(button, false); }
void tap(int button) {
    press(button);
    release(button);
}
void quitEvent() { platform::pushQuit(); }
void focusEvent(bool gain, Uint8 state) {
    SDL_Event e;
    SDL_memset(&e, 0, sizeof e);
    e.type = SDL_ACTIVEEVENT;
    e.active.type = SDL_ACTIVEEVENT;
    e.active.gain = gain ? 1 : 0;
    e.active.state = state;
    SDL_PushEvent(&e);
}

SDL_Surface* screen() { return assets.screen; }

Uint32 pixel(int x, int y) {
    SDL_Surface* s = assets.screen;
    // pitch counts bytes, so the row is found through a byte pointer before the cast to 16-bit
    // pixels. x and y must lie on the screen.
    Uint16* row = (Uint16*)((Uint8*)s->pixels + y * s->pitch);
    return row[x];
}

// Goes through the screen's own format so the result can be compared with pixel(); 16 bits hold
// fewer shades, so neighbouring colours may come out equal.
Uint32 rgb(Uint8 r, Uint8 g, Uint8 b) { return SDL_MapRGB(assets.screen->format, r, g, b); }

int countNot(int x1, int y1, int x2, int y2, Uint32 colour) {
    int n = 0;
    for (int y = y1; y <= y2; ++y)
        for (int x = x1; x <= x2; ++x) n += pixel(x, y) != colour ? 1 : 0;
    return n;
}

bool samePixels(SDL_Surface* a, const char* path) {
    SDL_Surface* b = loadImage(path);
    bool same = a && b && a->w == b->w && a->h == b->h;
    // Rows are compared one at a time because pitch may include padding past the last pixel.
    // Comparing raw bytes needs both surfaces in the same pixel format.
    for (int y = 0; same && y < a->h; ++y)
        same = std::memcmp((Uint8*)a->pixels + y * a->pitch, (Uint8*)b->pixels + y * b->pitch,
                           a->w * a->format->BytesPerPixel) == 0;
    if (b) SDL_FreeSurface(b);
    return same;
}

void saveScreen(const std::string& path) { SDL_SaveBMP(assets.screen, path.c_str()); }

namespace {
void freeSurface(SDL_Surface*& s) {
    if (s) SDL_FreeSurface(s);
    s = nullptr;
}
}  // namespace

// Records are replaced by a freshly built value, so a field added to one is covered by its type's
// defaults. A plain global has to be listed here by hand, or it leaks from one test into the next.
void resetGlobals() {
    resetGameState();
    gs.rules.random = 0;
    fixedGameSeed = 0;
    // A run cut short in the middle of a game leaves its replay hooks behind.
    unloadPlayback();
    platform::inputTap = platform::InputTap{};
    platform::frameHook = nullptr;
    platform::unseen = false;
    platform::framesPerWait = 1;
    pendingClockTicks.store(0);
    // The last game's shots would offer its review on the next results.
    gameShots.clear();
    reviewHeld = false;
    settings = Settings{};
    records = Records{};
    for (int32_t& l : challengeProgress) l = Locked;
    spare = 0;
    saveWriteCount = 0;
    menus = MenuSystem{};
    menuLoopDepth = 0;
    backdrop.count = 0;
    setBackdropFullScreen();
    connectLayers();
    gameAbandoned = false;
    tutorialPageIndex = 0;
    lastResultOutcome = 0;
    // A run cut short on a live game's results leaves its part of the panel behind.
    resultsHook = ResultsHook{};
    explosionChannel = 0;
    platform::setLocations(platform::handheldLocations());
    platform::setQuitHook(nullptr);
    platform::screenInput = {};
    platform::keyMap = platform::defaultKeyMap(platform::padLayout() == platform::PadLayout::Positional);
    platform::captureInput(false);
    platform::startTyping(false);
    online = OnlineState{};
    ownRating = OwnRating{};
    // Dropped, not forgotten: the network would count them open for the next run.
    callDrop(leftCalls.leave);
    callDrop(leftCalls.join);
    callDrop(leftCalls.rating);
    leftCalls = LeftCalls{};
    // Tests ask this machine only: nothing of theirs goes out on the network.
    platform::netFindThisMachineOnly = true;
    onlineServerOption = nullptr;
}

void cleanUp() {
    stopGameClock();
    // quitProgram may have closed the mixer already; it cannot be asked twice.
    int frequency = 0, channels = 0;
    Uint16 format = 0;
    // Returns how often the mixer is open, 0 once closed. Playback is halted before the chunk and
    // the music are freed, and both are freed before the device closes.
    if (Mix_QuerySpec(&frequency, &format, &channels)) {
        Mix_HaltMusic();
        Mix_HaltChannel(-1);
        if (assets.explosionSound) Mix_FreeChunk(assets.explosionSound);
        for (Mix_Music*& m : assets.music) {
            if (m) Mix_FreeMusic(m);
            m = nullptr;
        }
        Mix_CloseAudio();
    }
    freeSurface(assets.logo);
    freeSurface(assets.pointerLeft);
    freeSurface(assets.pointerRight);
    freeSurface(assets.panelBackground);
    freeSurface(assets.introPictureA);
    freeSurface(assets.introPictureB);
    for (SDL_Surface*& s : assets.blokImages) freeSurface(s);
    freeSurface(assets.doorLeft);
    freeSurface(assets.doorRight);
    for (SDL_Surface*& s : assets.explosionFrames) freeSurface(s);
    for (TTF_Font* f : {assets.fontSmall, assets.fontHuge, assets.fontLarge, assets.fontMedium})
        if (f) TTF_CloseFont(f);
    if (TTF_WasInit()) TTF_Quit();
    SDL_Quit();
    assets = Assets{};
    palette = Palette{};
    resetGlobals();
    // Not part of resetGlobals(), so a test calling only that keeps its frame count and hooks.
    platform::frameCount = 0;
    platform::testHooks = platform::TestHooks{};
    // Steps out of the temporary directory before it is deleted, so the process is not left in a
    // directory that no longer exists.
    fs::current_path(TROKA_SOURCE_DIR);
    for (const std::string& dir : workDirs) fs::remove_all(dir);
    workDirs.clear();
}

}  // namespace harness
