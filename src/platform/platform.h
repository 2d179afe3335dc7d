// Stand-in for the handheld: buttons, frame pacing, timers, wall clock and the
// hand-back to the console's menu program. The game only ever sees joystick-0
// button events, the quit event and, on a desktop, the window's focus events.
#pragma once

#include <SDL.h>
#include <cstdint>

#include "platform/buttons.h"

namespace platform {

// Set-up before SDL_Init: window scaling and the pads' layout (a user's own
// settings win).
void prepareDesktop();
// After SDL_Init: no key repeat, open every pad there is.
void initInput();

// The one input function every loop calls instead of SDL_PollEvent. Mapped
// keys come back as SDL_JOYBUTTONDOWN/UP of joystick 0, rewritten in place;
// pad events become the console's buttons in the same way (platform/gamepad.h).
int pollEvent(SDL_Event* event);
// A computer player's press or release: the next pollEvent hands it out
// before any queued event, as a button of joystick 0.
void feedButton(int button, bool down);
// Whether the event pollEvent returned last was fed rather than pressed.
bool lastEventFed();
// Forgets fed presses not read yet (a game that ended under them).
void dropFedButtons();
// Key to button number through the key map (platform/keymap.h), -1 when the
// key is not mapped. On menu screens Escape is START and Enter A, always.
int buttonForKey(SDLKey key);
// The player may change the map on a desktop; the handheld's buttons are fixed.
bool keysRemappable();
// While on, the next key or pad button pressed is kept for takeCaptured
// instead of reaching the game; Escape still comes as START, to give up.
// Releases pass as usual.
void captureInput(bool on);
// What was captured since capturing began: a key (padButton -1) or a pad
// button (key SDLK_UNKNOWN). False while nothing was.
bool takeCaptured(SDLKey* key, int* padButton);
// Typed text, for the name entry. While on, a key that gives a printable
// character is kept as text for takeTyped instead of reaching the game as a
// button (so "a" types an a, not A); the arrows, Enter, Escape and Tab still
// come as buttons, and Backspace comes as the character '\b'.
void startTyping(bool on);
// The next character typed, in order; false when none is waiting. Text typed
// before a button event is waiting by the time pollEvent hands that event out.
bool takeTyped(char* c);

// 30 frames per second.
void initFrameClock();
void frameWait();
void delayMs(uint32_t ms);

// Wall clock, whole seconds.
int32_t wallSeconds();

// Periodic timer whose callback runs on another thread.
typedef uint32_t (*TimerCallback)(uint32_t interval, void* param);
typedef void* TimerHandle;
TimerHandle addTimer(uint32_t intervalMs, TimerCallback callback, void* param);
void removeTimer(TimerHandle handle);

// Delete a file in the working directory; failure is ignored.
void removeFile(const char* path);

// Replace the process by the console's menu program, or exit with status 0.
[[noreturn]] void handBackToConsole();

// On the handheld the quit event means what each screen makes of it; on a
// desktop the close button, SIGINT and SIGTERM end the game from any screen.
bool onDesktop();
// How the game ends on a desktop; until start-up sets it the quit event keeps
// its handheld meaning everywhere.
typedef void (*QuitHook)();
void setQuitHook(QuitHook hook);
// Every quit event read passes here; on a desktop it does not return.
void quitRequested();
// For screens that read no events for a while, from every frame wait and
// delay: the full-screen keys act at once, and a quit waiting in the queue
// ends the game on a desktop.
void serviceWindow();

// Replays. While a game is recorded, every event pollEvent hands out passes
// through inputTap.seen (null for a poll that found nothing). While one plays,
// the game gets what inputTap.feed gives instead; the pads and keys still go
// through pollEvent's own handling (window keys, the quit request) and their
// button events reach inputTap.live, the viewer's R and START.
struct InputTap {
    void (*seen)(const SDL_Event* event) = nullptr;
    int (*feed)(SDL_Event* event) = nullptr;
    void (*live)(const SDL_Event& event) = nullptr;
};
extern InputTap inputTap;
// True while a replay feeds the game, watched or verified. Whatever else would
// feed buttons or show help (computer players, hints) keeps quiet then.
bool replayPlaying();
// Called at every frame wait, after the tests' onFrame: the game clock's
// ticks and a replay's check values, at a frame the replay can name.
extern void (*frameHook)();
// Nobody sees the game (--verify): frames are neither presented nor paced and
// there is no sound; everything else runs as on a screen. framesPerWait: frame
// waits sleep on one frame in so many only (a replay watched four times as fast).
extern bool unseen;
extern int framesPerWait;

// The screen reading the buttons now and the presses it acts on; every input
// loop sets it before it reads. The game never looks at it: the tests' monkey
// calls a screen frozen only when a press the screen answers changes nothing.
// menuKeys: a menu, where Escape and Enter keep their meaning whatever the
// key map says (the key translation reads it).
struct ScreenInput {
    const char* screen = "";
    ButtonSet answers = 0;
    bool menuKeys = false;
};
extern ScreenInput screenInput;

// Test side: scripted runs. Nothing in the shipped program turns this on.
struct TestHooks {
    bool active = false;
    // Called at every frame wait, after the frame was presented.
    void (*onFrame)() = nullptr;
    // Called instead of exec/exit; must not return (the harness jumps out).
    void (*onExit)(int status) = nullptr;
    // Timers only fire when tickTimers() is called.
    bool manualTimers = false;
    int32_t seconds = 1000000;
    // The quit event's desktop meaning instead of the handheld's.
    bool desktop = false;
    // A planted fault: a queued press this returns true for never reaches the game.
    bool (*dropPress)(int button) = nullptr;
};
extern TestHooks testHooks;
extern uint64_t frameCount;

// Fire every live timer once, as if its interval had passed.
void tickTimers();
// Number of live timers.
int liveTimers();
// Queue a button press/release or quit for the game to read. The button is
// the console's number whatever the pads' layout.
void pushButton(int button, bool down);
void pushQuit();
void pushKey(SDLKey key, bool down, SDLMod mod = KMOD_NONE);

}  // namespace platform

// The same for a page's on-screen buttons (exported to the page's script).
extern "C" void troka_press(int button, int down);
