#include "app/controls.h"

#include "platform/platform.h"

PlayInput playInput;

bool setHeldForPress(int button, bool& up, bool& down, bool& left, bool& right, int& heldFrames) {
    switch (button) {
        case BtnUp: up = true; break;
        case BtnDown: down = true; break;
        case BtnLeft: left = true; break;
        case BtnRight: right = true; break;
        default: return false;
    }
    heldFrames = 0;
    return true;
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

bool repeatDue(int& heldFrames, bool up, bool down, bool left, bool right) {
    if (!(up || down || left || right)) {
        heldFrames = 0;
        return false;
    }
    // The frame of the press counts as frame 0; it has made its own step.
    int since = heldFrames++;
    if (since < RepeatDelay) return false;
    // Stay within one interval past the delay, however long the hold.
    if (since >= RepeatDelay + RepeatInterval) heldFrames -= RepeatInterval;
    return (since - RepeatDelay) % RepeatInterval == 0;
}
