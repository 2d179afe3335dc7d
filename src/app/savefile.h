// Settings, records and challenge progress, kept in one text file.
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

constexpr const char* SaveFilePath = "data/2.png";
constexpr int SaveFileLines = 38;

void loadSaveFile();
void writeSaveFile();

// "%i" syntax without undefined behaviour: optional blanks, sign, then decimal,
// 0x hexadecimal or leading-zero octal digits. Returns false on a missing or
// non-number value or one that does not fit 32 bits; *end is set past it.
bool parseSaveInt(const char* text, const char** end, int32_t* value);
// Reads up to count values from text into fields in order; returns how many were read.
int parseSaveValues(const char* text, int32_t* const* fields, int count);

// Blok Speed item value to step (1, 2, 3 -> 2, 4, 8); 0 for any other value.
int32_t speedStepForItem(int32_t item);
// Step to item value (2, 4, 8 -> 1, 2, 3); 0 for any other step.
int32_t speedItemForStep(int32_t step);

// Counts writes, for tests and diagnostics.
extern int saveWriteCount;
