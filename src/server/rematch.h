// Rematch: every seat of an ended game asks, and the same players play again
// with the seats turned round.
#pragma once

#include <cstdint>
#include <string>

#include "server/context.h"

Reply askRematch(App& app, int64_t player, const std::string& code);
