// Sets, explosions and scoring after a shot: the view of what the rules found.
#pragma once

#include "core/rules.h"

extern int explosionChannel;

// Shows a shot's sets going off, takes the state after it from the rules, and
// sees to the records and the mode's after-shot hook.
void resolveShot(const ShotStep& step);
// The same for a line that has already settled: a column 0..9 with row -1, or
// a row 0..9 with column -1.
void resolveShot(int column, int row);
