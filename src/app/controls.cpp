/*
 * Turns button presses and releases into held directions and a repeat clock. A press sets its flag
 * and restarts the clock, a release clears flags only, and repeatDue, called once a frame after
 * the events, advances the clock and says when to step again.
 */
#include "app/controls.h"

#include "platform/platform.h"

PlayInput playInput;

bool holdForPress(HeldDirections& held, int button) {
    switch (button) {
        case BtnUp: held.up = true; break;
        case BtnDown: held.down = true; break;
        case BtnLeft: held.left = true; break;
        case BtnRight: held.right = true; break;
        default: return false;
    }
    // Any new direction restarts the delay, even while another is still held.
    held.frames = 0;
    return true;
}

void releaseHeld(HeldDirections& held, int button) {
    bool& up = held.up;
    bool& down = held.down;
    bool& left = held.left;
    bool& right = held.right;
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

void clearHeldForRelease(int button) { releaseHeld(playInput.held, button); }

void releaseButton(int button) {
    if (button == BtnVolUp || button == BtnVolDown)
        playInput.volumeStep = 0;
    else
        clearHeldForRelease(button);
}

bool repeatDue(HeldDirections& held) {
    int& heldFrames = held.frames;
    if (!(held.up || held.down || held.left || held.right)) {
        heldFrames = 0;
        return false;
    }
    // The frame of the press counts as frame 0; it has made its own step.
    int since = heldFrames++;
    // Frames 0 to 7 after the press stay quiet; frame 8 makes the first repeat.
    if (since < RepeatDelay) return false;
    // Stay within one interval past the delay, however long the hold.
    if (since >= RepeatDelay + RepeatInterval) heldFrames -= RepeatInterval;
    // With a delay of 8 and an interval of 2, the count runs 8, 9, 10, then 9, 10 again and again:
    // 8 and 10 step, 9 does not.
    return (since - RepeatDelay) % RepeatInterval == 0;
}
