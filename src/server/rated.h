// The rated side's endpoints: Play Now's queue as the players see it, and
// the ratings' boards.
#pragma once

#include <cstdint>
#include <string>

#include "server/context.h"

Reply playNowJoin(App& app, int64_t player);
Reply playNowState(App& app, int64_t player);
Reply playNowLeave(App& app, int64_t player);
// On the server's clock: the waiting paired as their allowances widen.
void playNowTick(App& app);
Reply showRatings(App& app, int64_t viewer);
Reply showPlayer(App& app, const std::string& name);
