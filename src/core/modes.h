// The game's modes, as a replay header and the server both number them.
#pragma once

#include <cstdint>

enum GameMode : int32_t {
    FreePlay = 0, ChallengeMode = 1, MultiPlayer = 2,
    RelativeTimer = 3, FixedTimer = 4, NoMiss = 5,
    GameModeCount = 6
};
