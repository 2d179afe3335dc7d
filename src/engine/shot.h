// Firing: flight, push, knock-off, reload.
#pragma once

void fireShot();

// Draws the next kind from kinds still on the board (any kind when none is).
int drawNextKind();
