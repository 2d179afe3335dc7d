// Where the front end stands: the table of menu pages, the current page and
// item. The menus fill the table at start-up (labels, values, actions); the
// toolkit's page changes and every screen read it.
#pragma once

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
    // Names shown for the values min..max instead of the number, or null.
    const char* const* valueNames = nullptr;
};

struct Menu {
    MenuItem items[7];
    int32_t lastIndex = 0;
};

enum MenuPage : uint8_t {
    MainPage = 0, SinglePlayerPage = 1, ChallengeNumberPage = 2, TimerPage = 3,
    MultiPlayerPage = 4, OptionsPage = 5, PausePage = 6, OnlinePage = 7
};

// The names the Multi-Player page's Skill item shows, Easy to Expert; the
// results name the computers' skill with them too.
extern const char* const skillNames[4];

struct MenuSystem {
    Menu pages[10];
    uint8_t page = MainPage;
    int32_t item = 0;
    uint8_t leaveRequested = 0;
    uint8_t optionsFromPause = 0;
};
extern MenuSystem menus;
