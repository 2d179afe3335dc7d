// Which keys and pad buttons stand for which console button. The player may
// change it on a desktop; the handheld's own buttons never change. Kept as
// text (one line per console button) beside the save.
#pragma once

#include <SDL.h>
#include <string>

#include "platform/buttons.h"

namespace platform {

// The console's buttons and the desktop's hint key, each a row of the map;
// a row's number is its button number.
constexpr int ControlCount = BtnHint + 1;
constexpr int KeysPerControl = 2;
constexpr int NoPadButton = -1;
// Pad buttons as the pads report them; higher numbers are not kept.
constexpr int PadButtonLimit = 32;

struct KeyMap {
    // Newest first; SDLK_UNKNOWN fills the empty places.
    SDLKey keys[ControlCount][KeysPerControl];
    int pad[ControlCount];
};

// Rows in the order the page and the file list them.
extern const int controlOrder[ControlCount];
// "UP", "UPLEFT", "A", "VOLDOWN", "HINT"...
const char* controlName(int control);
// The row named (any case), -1 for none.
int controlNamed(const char* name);

// Today's keys, and the pads' buttons by position (SDL's game-controller
// order) or by the console's own numbers.
KeyMap defaultKeyMap(bool padsByPosition);
// The map the platform reads keys and pad buttons through; the pads' layout
// puts it back to the defaults whenever it is set.
extern KeyMap keyMap;

// Keypad Enter, + and - are the same keys as their main-block twins.
SDLKey sameKey(SDLKey key);
// The row a key or a pad button belongs to, -1 for none. menuKeys: Escape is
// START and Enter A whatever the map says; elsewhere they are so only while
// the map does not use them.
int controlForKey(const KeyMap& map, SDLKey key, bool menuKeys);
int controlForPad(const KeyMap& map, int padButton);

// Escape, Enter, the window keys: the player cannot take these for a row
// (Escape leaves the page, F11 switches full screen).
bool reservedKey(SDLKey key);

// What a change did. A key or pad button taken from another row names it
// in from; a refused change names the row it would leave without a key.
enum class BindResult { Bound, Unchanged, Refused };
struct BindOutcome {
    BindResult result = BindResult::Unchanged;
    int from = -1;
    int starved = -1;
    // The oldest key a full row let go of.
    SDLKey pushedOut = SDLK_UNKNOWN;
};
// Puts the key first on the row; a third key pushes out the oldest. A key the
// map held elsewhere moves here.
BindOutcome bindKey(KeyMap& map, int control, SDLKey key);
BindOutcome bindPad(KeyMap& map, int control, int padButton);
// Takes the row's keys and pad button away.
BindOutcome clearControl(KeyMap& map, int control);
// START, A and the four directions need a key each: the first without one, or -1.
int controlWithoutKey(const KeyMap& map);

// The key's name as SDL gives it ("left shift", "[7]"), and back (any case;
// SDLK_UNKNOWN for a name no key has).
std::string keyName(SDLKey key);
SDLKey keyNamed(const std::string& name);
// The same name fit for the game's font, which draws some punctuation as
// button pictures: "[7]" shows as "keypad 7", "<" as "less".
std::string keyLabel(SDLKey key);

// The file's text: a comment line, then "NAME = key, key, pad N" per row.
std::string keyMapText(const KeyMap& map);
// Reads text over map, line by line; a line that cannot be read is skipped
// and reported through complain (its number and why). A row the text leaves
// without a key it needs gets its own keys back. Returns the lines skipped.
typedef void (*LineComplaint)(int line, const char* why, void* context);
int readKeyMapText(const std::string& text, KeyMap& map, LineComplaint complain, void* context);

}  // namespace platform
