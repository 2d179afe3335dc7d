// Replays on disk: where they are kept, reading and writing them. Recording
// and playing back are the engine's (engine/replay).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/replaycodec.h"

bool readReplayFile(const char* path, Replay* replay, char* why, size_t whySize);
// Write-then-rename, as the save. On failure *error is the reason.
bool writeReplayFile(const char* path, const Replay& replay, int* error);

// The replays kept beside the save: the last game, the game that set each of
// the eight records (in the High Scores order) and the best game of each
// challenge level. Empty when there is nowhere to save.
std::string replayFolder();
std::string lastReplayPath();
std::string recordReplayPath(int record);  // 0..7
std::string levelReplayPath(int level);    // 1..25
// Creates the folder when needed; false when it cannot be.
bool prepareReplayFolder();

// "Free Play", "Challenge 7", ... for messages.
std::string replayGameName(const ReplayHeader& header);
