// Gamepads as the console's buttons. On the handheld its own buttons arrive as
// joystick buttons with the console's numbers and pass straight through. On a
// desktop sdl12-compat reports a pad in SDL's game-controller order, which the
// key map (platform/keymap.h) takes by position as on the console unless the
// player chose otherwise: A is the left face button, B the right, X the
// bottom, Y the top.
#pragma once

#include <SDL.h>

namespace platform {

enum class PadLayout {
    Straight,    // the handheld, or a desktop whose user asked for raw numbers
    Positional,  // sdl12-compat's game-controller order
};

// Before SDL_Init. The handheld is the machine with the console's menu program
// (/usr/gp2x/gp2xmenu); anywhere else sdl12-compat is asked for its
// game-controller layout, unless the user has set
// SDL12COMPAT_USE_GAME_CONTROLLERS (to 0: buttons then pass straight through).
void preparePads();
PadLayout padLayout();
// Tests choose the layout; whatever the pads held is forgotten.
void setPadLayout(PadLayout layout);

// After SDL_Init: open every joystick there is.
void openPads();
// sdl12-compat counts pads only when its joystick part starts, so a pad
// plugged in later needs a restart of that part. True when the machine's
// input devices changed since the last look (a cheap directory listing).
bool padDevicesChanged();
// Releases of whatever the pads held (into out, at most max; the count is
// returned), then every joystick opened afresh.
int replugPads(SDL_Event* out, int max);

// One joystick event as console button events (into out, at most max; the
// count is returned, 0 for an event that means nothing). The d-pad, the hat
// and the left stick are merged into one set of held directions: a change
// releases what is no longer held, then presses what is newly held. The stick
// counts beyond a quarter of its travel and lets go a little nearer the centre.
int translatePadEvent(const SDL_Event& in, SDL_Event* out, int max);
// Releases of everything the pads hold; afterwards they hold nothing.
int releasePads(SDL_Event* out, int max);

// A button event of joystick 0, as the game reads it.
SDL_Event buttonEvent(int button, bool down);

}  // namespace platform
