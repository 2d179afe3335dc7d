#include "platform/platform.h"

#include "platform/desktop.h"

#include <SDL_framerate.h>
#include <cstdio>
#include <cstdlib>
#include <sys/time.h>
#include <unistd.h>

#include "platform/gamepad.h"
#include "platform/keymap.h"
#include "platform/net.h"

namespace platform {

TestHooks testHooks;
ScreenInput screenInput;
uint64_t frameCount = 0;
InputTap inputTap;
void (*frameHook)() = nullptr;
bool unseen = false;
int framesPerWait = 1;

namespace {

FPSmanager frameClock;
QuitHook quitHook = nullptr;

struct ManualTimer {
    bool live;
    uint32_t interval;
    TimerCallback callback;
    void* param;
};
ManualTimer manualTimers[4];

// One pad event can stand for several button events; they are handed out one
// per poll, before anything newer.
constexpr int PendingMax = 32;
SDL_Event pending[PendingMax];
int pendingCount = 0;
int pendingNext = 0;

SDL_Event* pendingSpace() {
    if (pendingNext == pendingCount) pendingCount = pendingNext = 0;
    return pending + pendingCount;
}

// Presses a computer player makes, handed out before anything else is read.
constexpr int FedMax = 8;
SDL_Event fed[FedMax];
int fedCount = 0;
int fedNext = 0;
bool lastFed = false;

// The Controls page waiting for a key or pad button.
bool capturing = false;
SDLKey capturedKey = SDLK_UNKNOWN;
int capturedPad = -1;

// The name entry's typed text, oldest first.
bool typing = false;
constexpr int TypedMax = 64;
char typedText[TypedMax];
int typedCount = 0;

// Buttons the tests queue are the console's numbers already; they come as a
// user event so that no pad layout applies to them.
constexpr int InjectedPress = 0x100;

// Once a second a desktop looks for pads plugged in or pulled out.
constexpr uint64_t PadCheckFrames = 30;

}  // namespace

void prepareDesktop() {
    // Three times the handheld's screen, sharp pixels; the user's environment wins.
    setenv("SDL12COMPAT_WINDOW_SCALING", "3", 0);
    setenv("SDL12COMPAT_SCALE_METHOD", "nearest", 0);
    preparePads();
}

void initInput() {
    // One press and one release per key, never auto-repeat.
    SDL_EnableKeyRepeat(0, 0);
    openPads();
}

int buttonForKey(SDLKey key) { return controlForKey(keyMap, key, screenInput.menuKeys); }

bool keysRemappable() { return onDesktop(); }

void captureInput(bool on) {
    capturing = on;
    capturedKey = SDLK_UNKNOWN;
    capturedPad = -1;
}

bool takeCaptured(SDLKey* key, int* padButton) {
    if (capturedKey == SDLK_UNKNOWN && capturedPad < 0) return false;
    *key = capturedKey;
    *padButton = capturedPad;
    capturedKey = SDLK_UNKNOWN;
    capturedPad = -1;
    return true;
}

void startTyping(bool on) {
    typing = on;
    typedCount = 0;
    // The web build's stand-in names every SDL call by macro and has no such
    // switch; its keys come without characters and the fallback below serves.
#ifndef SDL_PollEvent
    SDL_EnableUNICODE(on ? 1 : 0);
#endif
}

bool takeTyped(char* c) {
    if (typedCount == 0) return false;
    *c = typedText[0];
    --typedCount;
    for (int i = 0; i < typedCount; ++i) typedText[i] = typedText[i + 1];
    return true;
}

namespace {

// What a key pressed while typing gives: a character, or 0 when the key is
// a button as usual. Without a character from SDL (the web's stand-in, a
// pushed key) the key's own is taken, shifted as on a US keyboard.
char typedChar(const SDL_keysym& key) {
    if (key.sym == SDLK_BACKSPACE) return '\b';
    if (key.mod & (KMOD_CTRL | KMOD_ALT | KMOD_META)) return 0;
    if (key.unicode >= 32 && key.unicode < 127) return (char)key.unicode;
    // Enter, Escape, Tab: buttons. A letter outside ASCII is text no name holds.
    if (key.unicode != 0) return key.unicode >= 127 ? '\x7f' : 0;
    if (key.sym < 32 || key.sym >= 127) return 0;
    char c = (char)key.sym;
    if (!(key.mod & KMOD_SHIFT)) return c;
    if (c >= 'a' && c <= 'z') return (char)(c - 'a' + 'A');
    const char* plain = "1/-";
    const char* shifted = "!?_";
    for (int i = 0; plain[i]; ++i)
        if (c == plain[i]) return shifted[i];
    return c;
}

// A key that types: its release goes nowhere either.
bool typesText(SDLKey sym) { return sym == SDLK_BACKSPACE || (sym >= 32 && sym < 127); }

int pollLive(SDL_Event* event) {
    lastFed = fedNext < fedCount;
    if (lastFed) {
        *event = fed[fedNext++];
        if (fedNext == fedCount) fedCount = fedNext = 0;
        return 1;
    }
    if (pendingNext < pendingCount) {
        *event = pending[pendingNext++];
        return 1;
    }
    while (SDL_PollEvent(event)) {
        if (windowKey(*event)) continue;
        switch (event->type) {
            case SDL_KEYDOWN:
            case SDL_KEYUP: {
                bool down = event->type == SDL_KEYDOWN;
                if (capturing && down && event->key.keysym.sym != SDLK_ESCAPE) {
                    capturedKey = event->key.keysym.sym;
                    capturedPad = -1;
                    continue;
                }
                if (typing && down) {
                    if (char c = typedChar(event->key.keysym)) {
                        if (typedCount < TypedMax) typedText[typedCount++] = c;
                        continue;
                    }
                } else if (typing && typesText(event->key.keysym.sym)) {
                    continue;
                }
                int button = buttonForKey(event->key.keysym.sym);
                if (button < 0) continue;
                event->type = down ? SDL_JOYBUTTONDOWN : SDL_JOYBUTTONUP;
                event->jbutton.type = event->type;
                event->jbutton.which = 0;
                event->jbutton.button = (Uint8)button;
                event->jbutton.state = down ? SDL_PRESSED : SDL_RELEASED;
                return 1;
            }
            case SDL_JOYBUTTONDOWN:
            case SDL_JOYBUTTONUP:
            case SDL_JOYHATMOTION:
            case SDL_JOYAXISMOTION:
            case SDL_JOYBALLMOTION: {
                if (capturing && event->type == SDL_JOYBUTTONDOWN) {
                    capturedKey = SDLK_UNKNOWN;
                    capturedPad = event->jbutton.button;
                    continue;
                }
                SDL_Event* space = pendingSpace();
                pendingCount += translatePadEvent(*event, space, PendingMax - pendingCount);
                if (pendingNext == pendingCount) continue;
                *event = pending[pendingNext++];
                return 1;
            }
            case SDL_USEREVENT:
                if ((event->user.code & InjectedPress) && testHooks.dropPress &&
                    testHooks.dropPress(event->user.code & 0xff))
                    continue;
                *event = buttonEvent(event->user.code & 0xff, (event->user.code & InjectedPress) != 0);
                return 1;
            case SDL_QUIT:
                quitRequested();
                return 1;
            default:
                return 1;
        }
    }
    return 0;
}

}  // namespace

bool replayPlaying() { return inputTap.feed != nullptr; }

int pollEvent(SDL_Event* event) {
    if (inputTap.feed) {
        SDL_Event live;
        // The viewer's own buttons only; a computer player keeps quiet anyway.
        while (pollLive(&live))
            if (inputTap.live && !lastFed) inputTap.live(live);
        lastFed = false;
        return inputTap.feed(event);
    }
    int got = pollLive(event);
    if (inputTap.seen) inputTap.seen(got ? event : nullptr);
    return got;
}

void initFrameClock() {
    SDL_initFramerate(&frameClock);
    SDL_setFramerate(&frameClock, 30);
}

void frameWait() {
    serviceWindow();
    // Even unseen or under test: a game against a server moves only with its transfers.
    netPump();
    ++frameCount;
    if (testHooks.active) {
        if (testHooks.onFrame) testHooks.onFrame();
        if (frameHook) frameHook();
        return;
    }
    if (frameHook) frameHook();
    if (frameCount % PadCheckFrames == 0 && padDevicesChanged()) {
        SDL_Event* space = pendingSpace();
        pendingCount += replugPads(space, PendingMax - pendingCount);
    }
    if (unseen || (framesPerWait > 1 && frameCount % framesPerWait != 0)) return;
    SDL_framerateDelay(&frameClock);
}

void delayMs(uint32_t ms) {
    serviceWindow();
    netPump();
    if (testHooks.active || unseen) return;
    // In slices, so that a desktop's close button is not kept waiting.
    for (uint32_t slice; ms > 0; ms -= slice) {
        slice = ms < 50 ? ms : 50;
        SDL_Delay(slice);
        serviceWindow();
        netPump();
    }
}

int32_t wallSeconds() {
    if (testHooks.active) return testHooks.seconds;
    timeval tv;
    gettimeofday(&tv, nullptr);
    return (int32_t)tv.tv_sec;
}

TimerHandle addTimer(uint32_t intervalMs, TimerCallback callback, void* param) {
    if (testHooks.active && testHooks.manualTimers) {
        for (ManualTimer& t : manualTimers) {
            if (!t.live) {
                t = ManualTimer{true, intervalMs, callback, param};
                return &t;
            }
        }
        return nullptr;
    }
    return (TimerHandle)SDL_AddTimer(intervalMs, (SDL_NewTimerCallback)callback, param);
}

void removeTimer(TimerHandle handle) {
    if (!handle) return;
    for (ManualTimer& t : manualTimers) {
        if (handle == &t) {
            t.live = false;
            return;
        }
    }
    SDL_RemoveTimer((SDL_TimerID)handle);
}

void tickTimers() {
    for (ManualTimer& t : manualTimers) {
        if (t.live) {
            uint32_t next = t.callback(t.interval, t.param);
            if (next == 0) t.live = false;
        }
    }
}

int liveTimers() {
    int n = 0;
    for (ManualTimer& t : manualTimers) n += t.live ? 1 : 0;
    return n;
}

void removeFile(const char* path) {
    // A direct removal; no shell is involved.
    unlink(path);
}

void handBackToConsole() {
    if (testHooks.active && testHooks.onExit) testHooks.onExit(0);
    if (chdir("/usr/gp2x") == 0) {
        execl("/usr/gp2x/gp2xmenu", "/usr/gp2x/gp2xmenu", (char*)nullptr);
    }
    std::exit(0);
}

void pushButton(int button, bool down) {
    SDL_Event e;
    SDL_memset(&e, 0, sizeof e);
    e.type = SDL_USEREVENT;
    e.user.type = SDL_USEREVENT;
    e.user.code = button | (down ? InjectedPress : 0);
    SDL_PushEvent(&e);
}

}  // namespace platform

// A page's on-screen buttons press console buttons, not keys, so they keep
// working whatever the player's key map says.
extern "C" void troka_press(int button, int down) {
    if (button >= 0 && button <= BtnHint) platform::pushButton(button, down != 0);
}

namespace platform {

void feedButton(int button, bool down) {
    if (fedCount >= FedMax) return;
    fed[fedCount++] = buttonEvent(button, down);
}

bool lastEventFed() { return lastFed; }

void dropFedButtons() { fedCount = fedNext = 0; }

void pushQuit() {
    SDL_Event e;
    SDL_memset(&e, 0, sizeof e);
    e.type = SDL_QUIT;
    SDL_PushEvent(&e);
}

void pushKey(SDLKey key, bool down, SDLMod mod) {
    SDL_Event e;
    SDL_memset(&e, 0, sizeof e);
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.type = e.type;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.sym = key;
    e.key.keysym.mod = mod;
    SDL_PushEvent(&e);
}

bool onDesktop() {
    if (testHooks.active) return testHooks.desktop;
    return !onHandheld();
}

void setQuitHook(QuitHook hook) { quitHook = hook; }

void quitRequested() {
    if (quitHook && onDesktop()) quitHook();
}

void serviceWindow() {
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return;
    SDL_Event queue[128];
    SDL_PumpEvents();
    // The queue is only rewritten, in order, when it holds a window key.
    int keys = SDL_PeepEvents(queue, 128, SDL_PEEKEVENT, SDL_KEYDOWNMASK | SDL_KEYUPMASK);
    bool windowKeys = false;
    for (int i = 0; i < keys && !windowKeys; ++i) {
        SDLKey k = queue[i].key.keysym.sym;
        windowKeys = k == SDLK_F11 || k == SDLK_RETURN || k == SDLK_KP_ENTER;
    }
    if (windowKeys) {
        int n = SDL_PeepEvents(queue, 128, SDL_GETEVENT, SDL_ALLEVENTS);
        int kept = 0;
        for (int i = 0; i < n; ++i)
            if (!windowKey(queue[i])) queue[kept++] = queue[i];
        if (kept > 0) SDL_PeepEvents(queue, kept, SDL_ADDEVENT, 0);
    }
    SDL_Event quit;
    if (quitHook && onDesktop() && SDL_PeepEvents(&quit, 1, SDL_GETEVENT, SDL_QUITMASK) > 0) quitRequested();
}

}  // namespace platform
