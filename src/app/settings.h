// The values the save file keeps: options, the eight records and the state of
// each challenge. Plain records that every layer may read.
#pragma once

#include <cstdint>

struct Settings {
    int32_t blokSpeedStep = 2;
    int32_t blokSet = 240;
    int32_t volume = 80;
    int32_t buttonVolume = 80;
};

struct Records {
    int32_t overallHighScore = 0;
    int32_t bestShotScore = 0;
    int32_t longestRelTime = 0;
    int32_t noMissHighScore = 0;
    int32_t mostSetsInShot = 0;
    int32_t mostBloksInShot = 0;
    int32_t relTimerHighScore = 0;
    int32_t fixedTimerHighScore = 0;
};

enum LevelState : int32_t { Locked = 0, Open = 1, Completed = 2 };

extern Settings settings;
extern Records records;
extern int32_t challengeProgress[25];
extern int32_t spare;

// Blok Speed item value to step (1, 2, 3 -> 2, 4, 8); 0 for any other value.
int32_t speedStepForItem(int32_t item);
// Step to item value (2, 4, 8 -> 1, 2, 3); 0 for any other step.
int32_t speedItemForStep(int32_t step);
