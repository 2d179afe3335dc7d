// Settings, records and challenge progress, kept in one text file.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "app/settings.h"
#include "platform/paths.h"

// The live save, and the file the game starts from while there is none yet;
// start-up decides where they are ("data/2.png" in the handheld's layout).
inline const char* const SaveFilePath = platform::locations.savePath;
inline const char* const SaveInitialPath = platform::locations.initialSave;
constexpr int SaveFileLines = 38;

// Beside the save file: the write in progress, and the previous whole file.
inline std::string saveTempPath() { return std::string(SaveFilePath) + ".tmp"; }
inline std::string saveBackupPath() { return std::string(SaveFilePath) + ".bak"; }

// False when neither the file nor a whole backup can be read; the caller
// decides what follows. A file with fewer than 38 values gives way to a whole
// backup. Every value is brought into its range and level 1 is at least Open.
bool loadSaveFile();
// Keeps the file being replaced as the backup when it is whole. A failure
// leaves the values in memory and is reported once on stderr.
void writeSaveFile();

// "%i" syntax without undefined behaviour: optional blanks, sign, then decimal,
// 0x hexadecimal or leading-zero octal digits. Returns false on a missing or
// non-number value or one that does not fit 32 bits; *end is set past it.
bool parseSaveInt(const char* text, const char** end, int32_t* value);
// Reads up to count values from text into fields in order; returns how many were read.
int parseSaveValues(const char* text, int32_t* const* fields, int count);

// Writes a new file beside path (path + ".tmp") and renames it over path only
// once it is complete and synced, so a crash or power loss never leaves a
// cut-off file. fill writes the contents and returns false on a failure. On
// failure *error is the reason (never 0), the temporary is gone and path is as
// it was. The save, its backup and the replays are all written this way.
// Only a regular file counts: a FIFO would block the start, a directory or a
// dangling link would pass for an empty file. Opened without blocking, then
// checked; null when there is no such file.
FILE* openRegularFile(const char* path);

typedef bool (*FileFiller)(FILE* f, const void* context);
bool replaceFile(const std::string& path, FileFiller fill, const void* context, int* error);
// Makes the renames inside a folder durable.
void syncFolder(const char* dir);

// A game that must leave no trace: a replay being watched, the title screen's
// demo. While saves are held writeSaveFile writes nothing, and no replay is
// recorded or kept. releaseSaves puts back the settings, records and challenge
// progress as holdSaves found them, whatever the game did meanwhile, and lets
// writes through again.
// Holds nest; the outermost pair takes and restores the snapshot.
void holdSaves();
void releaseSaves();
bool savesHeld();

// Counts writes, for tests and diagnostics.
extern int saveWriteCount;
