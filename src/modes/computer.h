// Computer players: a seat that presses the buttons itself. It walks the
// shooter one step per repeat, waits a moment, then fires, through the same
// events a pad gives, so the rules and the clock treat it like anyone else.
#pragma once

#include <cstdint>

#include "core/coach.h"

// Whether the seat now playing is a computer's.
bool computerToPlay();
// Once a frame before play reads its buttons: the computer's next press.
void computerStep();
// A new game: forget any plan, and seed the computers' own generator from
// the board, so a game plays the same way twice.
void computerGameStart();

// A shot made elsewhere (an online game's other seats, or the server's
// computer for a seat whose time ran out): the shooter walks to target and
// fires as a computer seat's would, whoever is to play. Kept until fired.
void computerShootAt(ShotPlace target);
// Such a shot is still on its way (walking or aiming).
bool computerShotTold();
void computerForgetTold();

// Frames between two steps of the walk, and the pause before firing.
constexpr int ComputerStepFrames = 2;
constexpr int ComputerAimFrames = 10;
