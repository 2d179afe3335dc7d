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
// The Options page shows the settings: its items are set from them, and every
// step of an item sets them at once.
void syncOptionItems();
// Back from the options page: to the pause page when it was opened from there.
void leaveOptionsPage();
void saveSettingsAction();
void resetSettingsAction();
void quitAction();
