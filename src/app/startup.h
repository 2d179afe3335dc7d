// Start-up and the main flow: the loading screen, the intro, the menu loop.
#pragma once

#include <string>
#include <vector>

#include "app/assets.h"

// The whole program: start-up, intro, menu loop, quit. Never returns.
[[noreturn]] void runProgram();

// troka --replay FILE: start-up, the replay, quit. Never returns.
[[noreturn]] void runReplayProgram(const char* file);
// troka --verify FILE...: start-up without a window that anyone sees, every
// replay as fast as it goes, one line each on stdout (json: one JSON object
// each). Returns the exit status: 0 all matched, 1 one differs (a check value
// or a claim of the header), 2 one cannot be read.
int runVerifyProgram(const std::vector<const char*>& files, bool json);
// One file's line of that, without the newline, after start-up; *status is
// raised to what the file calls for.
std::string verifyLine(const char* file, bool json, int* status);

// Fills the hooks through which lower layers call higher ones (the modes'
// tables in the engine, the pause page's menu loop).
void connectLayers();

// Start-up steps 1..22 (everything before the intro); exposed for tests.
void startUp();
