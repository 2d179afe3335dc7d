// Play input: buttons to actions, and the shooter's walk round the board.
#pragma once

#include "engine/gamestate.h"

void playInputStep();

// START and SELECT during play: the pause page and the goal display, filled in
// by the modes at start-up.
struct PlayHooks {
    void (*pause)();
    void (*showGoal)();
};
extern PlayHooks playHooks;

// One movement step from the held flags (horizontal rule, then vertical).
void moveShooter(ShooterSide& side, int& position, bool up, bool down, bool left, bool right);

// Moves the shooter from the held directions when the move tick is due.
void shooterMoveStep();
