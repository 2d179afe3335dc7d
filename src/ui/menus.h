// The menu pages: a static table built once at start-up.
#pragma once

#include <SDL.h>
#include <cstdint>

typedef void (*MenuAction)();
void menuNoAction();

struct MenuItem {
    int32_t value = 0;
    int32_t max = 0;
    int32_t min = 0;
    uint8_t showValue = 0;
    const char* label = "Item";
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    MenuAction action = menuNoAction;
};

struct Menu {
    MenuItem items[5];
    int32_t lastIndex = 0;
};

enum MenuPage : uint8_t {
    MainPage = 0, SinglePlayerPage = 1, ChallengeNumberPage = 2, TimerPage = 3,
    MultiPlayerPage = 4, OptionsPage = 5, PausePage = 6
};

struct MenuSystem {
    Menu pages[10];
    uint8_t page = MainPage;
    int32_t item = 0;
    uint8_t leaveRequested = 0;
    uint8_t optionsFromPause = 0;
};
extern MenuSystem menus;

void buildMenus();
void drawMenuItem(SDL_Surface* surface, const MenuItem& item);
// The bar under a selected item and the pointers either side of it.
void drawItemHighlight(SDL_Surface* surface, const MenuItem& item);

// Actions of the items.
void openSinglePlayerPage();
void openMultiPlayerPage();
void openTimerPage();
void openOptionsPage();
// Back from the options page: to the pause page when it was opened from there.
void leaveOptionsPage();
void saveSettingsAction();
void resetSettingsAction();
void quitAction();
