// The 25 challenges and their grid.
#pragma once

#include "app/replayfile.h"
#include "engine/gamestate.h"
#include "modes/modes.h"

enum ChallengeClock : int32_t { NoClock = 0, FixedClock = 1, RelativeClock = 2 };

struct Challenge {
    int level;
    const char* goalText;
    int32_t mode;
    int32_t clock;
    int particles;
    bool newTrack;
    bool (*failed)();      // after every frame, before success; null: none
    bool (*succeeded)();   // after every frame; null for per-shot levels
    void (*hook)();        // per-shot goal in the ChallengeMode after-shot slot; null: none
};
extern const Challenge challenges[25];

// The game a level plays (level 1..25), and its setup with the options as
// they stand.
GameDef challengeGame(int level);
GameSetup challengeSetup(int level);
// The game a replay's header names: its level's, or its menu mode's.
GameDef gameForReplay(const ReplayHeader& header);
// Plays level n (1..25) whatever its lock state; returns to the caller.
void startChallenge(int level);
void runChallengeGrid();
void drawChallengeGrid(int selectedLevel);
