// Start-up and the main flow: the loading screen, the intro, the menu loop.
#pragma once

#include "app/assets.h"

// The whole program: start-up, intro, menu loop, quit. Never returns.
[[noreturn]] void runProgram();

// Fills the hooks through which lower layers call higher ones (the modes'
// tables in the engine, the pause page's menu loop).
void connectLayers();

// Start-up steps 1..22 (everything before the intro); exposed for tests.
void startUp();
