// Play input: buttons to actions, and the shooter's walk round the board.
#pragma once

#include "engine/gamestate.h"

void playInputStep();

// One movement step from the held flags (horizontal rule, then vertical).
void moveShooter(ShooterSide& side, int& position, bool up, bool down, bool left, bool right);

// Adds step to volume and buttonVolume (each kept in 0..200) and applies it.
void stepVolume(int step);

// Held-direction flags: play's own, or a screen's (menu loop, challenge grid).
// A press of UP, DOWN, LEFT or RIGHT sets its flag (true when the button was
// one of them); a release clears the flags it names, a diagonal both of its.
bool setHeldForPress(int button, bool& up, bool& down, bool& left, bool& right);
void clearHeldForRelease(int button, bool& up, bool& down, bool& left, bool& right);
// The same for play's flags in PlayInput.
void clearHeldForRelease(int button);
// A released button as play, the tutorial and the dialogs take it: the volume
// keys stop the volume step, the pad clears its held directions.
void releaseButton(int button);

// The alternating move tick: false on the call that sets it, true (and
// cleared) on the next, so held directions act every second frame.
bool moveTickDue();
// Moves the shooter from the held directions when the move tick is due.
void shooterMoveStep();
