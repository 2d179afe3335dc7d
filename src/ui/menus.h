// The menu pages' items and their actions, built once at start-up.
#pragma once

#include "ui/pages.h"

void buildMenus();

// Actions of the items.
void openSinglePlayerPage();
void openMultiPlayerPage();
// Computers: never more than the players.
void limitComputers();
void openTimerPage();
void openOptionsPage();
// Back from the options page: to the pause page when it was opened from there.
void leaveOptionsPage();
void saveSettingsAction();
void resetSettingsAction();
void quitAction();
