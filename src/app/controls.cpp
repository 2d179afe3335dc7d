#include "app/controls.h"

#include "platform/platform.h"

PlayInput playInput;

bool setHeldForPress(int button, bool& up, bool& down, bool& left, bool& right) {
    switch (button) {
        case BtnUp: up = true; return true;
        case BtnDown: down = true; return true;
        case BtnLeft: left = true; return true;
        case BtnRight: right = true; return true;
        default: return false;
    }
}

void clearHeldForRelease(int button, bool& up, bool& down, bool& left, bool& right) {
    switch (button) {
        case BtnUp: up = false; break;
        case BtnDown: down = false; break;
        case BtnLeft: left = false; break;
        case BtnRight: right = false; break;
        case BtnUpLeft: up = left = false; break;
        case BtnDownLeft: down = left = false; break;
        case BtnDownRight: down = right = false; break;
        case BtnUpRight: up = right = false; break;
        default: break;
    }
}

void clearHeldForRelease(int button) {
    PlayInput& in = playInput;
    clearHeldForRelease(button, in.heldUp, in.heldDown, in.heldLeft, in.heldRight);
}

void releaseButton(int button) {
    if (button == BtnVolUp || button == BtnVolDown)
        playInput.volumeStep = 0;
    else
        clearHeldForRelease(button);
}

bool moveTickDue() {
    bool due = playInput.moveTick;
    playInput.moveTick = !due;
    return due;
}
