// Settings, records and challenge progress, kept in one text file.
#pragma once

#include <cstdint>

#include "app/settings.h"
#include "platform/paths.h"

// The live save, and the file the game starts from while there is none yet;
// start-up decides where they are ("data/2.png" in the handheld's layout).
inline const char* const SaveFilePath = platform::locations.savePath;
inline const char* const SaveInitialPath = platform::locations.initialSave;
constexpr int SaveFileLines = 38;

// False when the file cannot be opened; the caller decides what follows.
bool loadSaveFile();
void writeSaveFile();

// "%i" syntax without undefined behaviour: optional blanks, sign, then decimal,
// 0x hexadecimal or leading-zero octal digits. Returns false on a missing or
// non-number value or one that does not fit 32 bits; *end is set past it.
bool parseSaveInt(const char* text, const char** end, int32_t* value);
// Reads up to count values from text into fields in order; returns how many were read.
int parseSaveValues(const char* text, int32_t* const* fields, int count);

// Counts writes, for tests and diagnostics.
extern int saveWriteCount;
