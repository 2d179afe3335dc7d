// Play input: buttons to actions, and the shooter's walk round the board.
#pragma once

#include "engine/gamestate.h"

void playInputStep();

// START and SELECT during play: the pause page and the goal display, filled in
// by the modes at start-up.
struct PlayHooks {
    void (*pause)();
    void (*showGoal)();
    // Once a frame before the buttons are read: a computer seat's presses.
    void (*computerStep)();
};
extern PlayHooks playHooks;

// A press of UP, DOWN, LEFT or RIGHT: holds it and moves the shooter one step
// that way at once (false for other buttons).
bool shooterPressStep(int button);
// Once per frame after the events: the repeat step of the held directions.
void shooterMoveStep();
