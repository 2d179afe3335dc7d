// Sets, explosions and scoring after a shot: the view of what the rules found.
#pragma once

#include "core/rules.h"

extern int explosionChannel;

// Shows a turn's sets going off, the record taking each moment of the turn
// as it shows, and sees to the records and the mode's after-shot hook. The
// next blok is left to the caller.
void resolveShot(const Turn& turn);
