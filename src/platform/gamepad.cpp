#include "platform/gamepad.h"

#include <dirent.h>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "platform/buttons.h"
#include "platform/desktop.h"
#include "platform/keymap.h"

namespace platform {

namespace {

PadLayout layout = PadLayout::Straight;
bool desktop = false;

constexpr int MaxPads = 4;
SDL_Joystick* opened[MaxPads] = {};
unsigned long deviceSignature = 0;
int followUpChecks = 0;

enum DirBit : Uint8 { DirUp = 1, DirDown = 2, DirLeft = 4, DirRight = 8 };
const struct {
    Uint8 bit;
    int button;
} directions[4] = {{DirUp, BtnUp}, {DirDown, BtnDown}, {DirLeft, BtnLeft}, {DirRight, BtnRight}};

// Where each pad's directions come from; what the game is told is their union.
struct PadDirections {
    Uint8 dpad = 0;
    Uint8 hat = 0;
    Uint8 stick = 0;
};
PadDirections pads[MaxPads];
Uint8 toldDirections = 0;
// Other console buttons a pad holds down, one bit per button number.
Uint32 heldButtons = 0;

// The d-pad's buttons as direction bits: whichever pad buttons the map gives
// the four directions join the hat and the stick.
Uint8 directionBit(int button) {
    for (auto d : directions)
        if (d.button == button) return d.bit;
    return 0;
}

// A quarter of the stick's travel; letting go a little nearer the centre keeps
// a stick resting on the edge from pressing again and again.
constexpr int AxisPress = 8192;
constexpr int AxisRelease = 6144;

struct Out {
    SDL_Event* events;
    int max;
    int count = 0;
    void add(int button, bool down) {
        if (count < max) events[count++] = buttonEvent(button, down);
    }
};

void tellDirections(Out& out) {
    Uint8 now = 0;
    for (const PadDirections& p : pads) now |= p.dpad | p.hat | p.stick;
    for (auto d : directions)
        if ((toldDirections & d.bit) && !(now & d.bit)) out.add(d.button, false);
    for (auto d : directions)
        if (!(toldDirections & d.bit) && (now & d.bit)) out.add(d.button, true);
    toldDirections = now;
}

void tellButton(Out& out, int button, bool down) {
    Uint32 bit = 1u << button;
    if (down) {
        heldButtons |= bit;
        out.add(button, true);
    } else if (heldButtons & bit) {
        heldButtons &= ~bit;
        out.add(button, false);
    }
}

Uint8 hatBits(Uint8 value) {
    return (Uint8)(((value & SDL_HAT_UP) ? DirUp : 0) | ((value & SDL_HAT_DOWN) ? DirDown : 0) |
                   ((value & SDL_HAT_LEFT) ? DirLeft : 0) | ((value & SDL_HAT_RIGHT) ? DirRight : 0));
}

// The stick's new bits on one axis, from its value and the bits it held.
Uint8 axisBits(int value, Uint8 held, Uint8 negative, Uint8 positive) {
    if (value < -AxisPress || ((held & negative) && value < -AxisRelease)) return negative;
    if (value > AxisPress || ((held & positive) && value > AxisRelease)) return positive;
    return 0;
}

unsigned long inputDevices() {
    DIR* dir = opendir("/dev/input");
    if (!dir) return 0;
    unsigned long signature = 0;
    while (dirent* entry = readdir(dir)) {
        unsigned long h = 5381;
        for (const char* c = entry->d_name; *c; ++c) h = h * 33 + (unsigned char)*c;
        // udev may make a new node readable a moment after it appears.
        std::string path = std::string("/dev/input/") + entry->d_name;
        if (access(path.c_str(), R_OK) == 0) h = h * 33 + 1;
        signature += h;  // the order of the listing does not matter
    }
    closedir(dir);
    return signature;
}

void forgetPads() {
    for (PadDirections& p : pads) p = PadDirections{};
    toldDirections = 0;
    heldButtons = 0;
}

}  // namespace

SDL_Event buttonEvent(int button, bool down) {
    SDL_Event e;
    SDL_memset(&e, 0, sizeof e);
    e.type = down ? SDL_JOYBUTTONDOWN : SDL_JOYBUTTONUP;
    e.jbutton.type = e.type;
    e.jbutton.which = 0;
    e.jbutton.button = (Uint8)button;
    e.jbutton.state = down ? SDL_PRESSED : SDL_RELEASED;
    return e;
}

void preparePads() {
    desktop = !onHandheld();
    layout = PadLayout::Straight;
    if (desktop) {
        setenv("SDL12COMPAT_USE_GAME_CONTROLLERS", "1", 0);
        // sdl12-compat reads the value as a number.
        const char* value = getenv("SDL12COMPAT_USE_GAME_CONTROLLERS");
        if (value && std::atoi(value) != 0) layout = PadLayout::Positional;
    }
    keyMap = defaultKeyMap(layout == PadLayout::Positional);
}

PadLayout padLayout() { return layout; }

void setPadLayout(PadLayout l) {
    layout = l;
    keyMap = defaultKeyMap(layout == PadLayout::Positional);
    forgetPads();
}

void openPads() {
    int n = SDL_NumJoysticks();
    for (int i = 0; i < MaxPads; ++i) opened[i] = i < n ? SDL_JoystickOpen(i) : nullptr;
    SDL_JoystickEventState(SDL_ENABLE);
    if (desktop) deviceSignature = inputDevices();
}

bool padDevicesChanged() {
    if (!desktop) return false;
    unsigned long now = inputDevices();
    if (now != deviceSignature) {
        deviceSignature = now;
        followUpChecks = 2;
        return true;
    }
    // udev may finish describing a new pad a moment after its node appears,
    // too late for the first look: look once more two checks later.
    return followUpChecks > 0 && --followUpChecks == 0;
}

int replugPads(SDL_Event* out, int max) {
    int n = releasePads(out, max);
    for (int i = 0; i < MaxPads; ++i) {
        // A handle from before an SDL_Quit is gone already.
        if (opened[i] && SDL_JoystickOpened(i)) SDL_JoystickClose(opened[i]);
        opened[i] = nullptr;
    }
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    SDL_InitSubSystem(SDL_INIT_JOYSTICK);
    openPads();
    return n;
}

int releasePads(SDL_Event* events, int max) {
    Out out{events, max};
    for (PadDirections& p : pads) p = PadDirections{};
    tellDirections(out);
    for (int b = 0; b < ControlCount; ++b) tellButton(out, b, false);
    return out.count;
}

int translatePadEvent(const SDL_Event& in, SDL_Event* events, int max) {
    Out out{events, max};
    switch (in.type) {
        case SDL_JOYBUTTONDOWN:
        case SDL_JOYBUTTONUP: {
            bool down = in.type == SDL_JOYBUTTONDOWN;
            int button = controlForPad(keyMap, in.jbutton.button);
            if (button < 0) break;
            // The handheld's own buttons, diagonals included, pass as they are.
            Uint8 bit = layout == PadLayout::Positional ? directionBit(button) : 0;
            if (bit) {
                Uint8& dpad = pads[in.jbutton.which % MaxPads].dpad;
                dpad = down ? (Uint8)(dpad | bit) : (Uint8)(dpad & ~bit);
                tellDirections(out);
            } else {
                tellButton(out, button, down);
            }
            break;
        }
        case SDL_JOYHATMOTION:
            if (in.jhat.hat != 0) break;
            pads[in.jhat.which % MaxPads].hat = hatBits(in.jhat.value);
            tellDirections(out);
            break;
        case SDL_JOYAXISMOTION: {
            if (layout != PadLayout::Positional || in.jaxis.axis > 1) break;
            Uint8& stick = pads[in.jaxis.which % MaxPads].stick;
            if (in.jaxis.axis == 0)
                stick = (Uint8)((stick & (DirUp | DirDown)) |
                                axisBits(in.jaxis.value, stick, DirLeft, DirRight));
            else
                stick = (Uint8)((stick & (DirLeft | DirRight)) |
                                axisBits(in.jaxis.value, stick, DirUp, DirDown));
            tellDirections(out);
            break;
        }
        default: break;
    }
    return out.count;
}

}  // namespace platform
