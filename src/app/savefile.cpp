#include "app/savefile.h"
Settings settings;
Records records;
int32_t challengeProgress[25];
int32_t spare = 0;
int saveWriteCount = 0;
void loadSaveFile() {}
void writeSaveFile() {}
bool parseSaveInt(const char*, const char**, int32_t*) { return false; }
int parseSaveValues(const char*, int32_t* const*, int) { return 0; }
int32_t speedStepForItem(int32_t) { return 0; }
int32_t speedItemForStep(int32_t) { return 0; }
