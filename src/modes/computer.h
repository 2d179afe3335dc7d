// Computer players: a seat that presses the buttons itself. It walks the
// shooter one step per repeat, waits a moment, then fires, through the same
// events a pad gives, so the rules and the clock treat it like anyone else.
#pragma once

#include <cstdint>

// Whether the seat now playing is a computer's.
bool computerToPlay();
// Once a frame before play reads its buttons: the computer's next press.
void computerStep();
// A new game: forget any plan, and seed the computers' own generator from
// the board, so a game plays the same way twice.
void computerGameStart();

// Frames between two steps of the walk, and the pause before firing.
constexpr int ComputerStepFrames = 2;
constexpr int ComputerAimFrames = 10;
