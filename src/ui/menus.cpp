/*
 * Fills the shared table of menu pages from rows of constants and holds several of the actions
 * their items run. buildMenus has to run before a page is shown: it wipes the table, then passes
 * each page's rows through fillPage and place. The start actions read their numbers back out of
 * the items by index. The Options page mirrors the settings, which syncOptionItems copies into its
 * items before the page opens and after a reset.
 */
#include "ui/menus.h"

#include <cstdio>

#include "app/assets.h"
#include "app/savefile.h"
#include "app/settings.h"
#include "modes/challenges.h"
#include "modes/modes.h"
#include "modes/tutorial.h"
#include "online/daily.h"
#include "online/games.h"
#include "online/pages.h"
#include "online/playnow.h"
#include "ui/controlspage.h"
#include "ui/dialogs.h"
#include "ui/draw.h"
#include "ui/screens.h"

namespace {

// place copies the fields, so rows may be locals of buildMenus; their labels are string literals
// and outlive them.
struct ItemRow {
    const char* label;
    int x;        // < 0: centred on the measured width
    int width;    // ignored when centred
    const char* measure;  // null: the label itself
    MenuAction action;
    bool showValue;
    int value, min, max;
};

constexpr int Centred = -1;

// Rows sit 24 apart from 70 down: index 0 at 70, index 5 at 190. valueNames is not set here, so a
// page that needs it sets it after fillPage.
void place(MenuItem& item, int index, const ItemRow& row) {
    item.label = row.label;
    item.y = 70 + 24 * index;
    if (row.x == Centred) {
        // Position and width both come from the measuring text when there is one, so the label
        // stays put when its value gains a digit.
        int w = textWidthLarge(row.measure ? row.measure : row.label);
        item.x = centredX(w);
        item.width = w;
    } else {
        item.x = row.x;
        item.width = row.width;
    }
    // An item filled here never holds a null action.
    item.action = row.action ? row.action : menuNoAction;
    item.showValue = row.showValue ? 1 : 0;
    item.value = row.value;
    item.min = row.min;
    item.max = row.max;
}

// count is how many items are filled, lastIndex the last one in use. They part on the pause page,
// with six filled and a lastIndex of 4.
void fillPage(MenuPage page, int lastIndex, const ItemRow* rows, int count) {
    Menu& m = menus.pages[page];
    m.lastIndex = lastIndex;
    for (int i = 0; i < count; ++i) place(m.items[i], i, rows[i]);
}

void startLevelFromItem() { startChallenge(menus.pages[ChallengeNumberPage].items[0].value); }
// Items 0 to 3 are players, turn limit, computers and skill, in the order of multiItems; moving a
// row there means changing the indices here and in limitComputers.
void startMultiPlayerFromItems() {
    const MenuItem* items = menus.pages[MultiPlayerPage].items;
    playMenuGame(multiPlayerSetup(items[0].value, items[1].value, items[2].value, items[3].value));
}
void startFirstLevel() { startChallenge(1); }

}  // namespace

void buildMenus() {
    // Empty pages first, so nothing of an earlier build stays, such as valueNames.
    for (Menu& m : menus.pages) m = Menu{};

    const ItemRow mainItems[] = {
        {"Single Player", 100, 120, nullptr, openSinglePlayerPage, false, 0, 0, 0},
        {"Multi-Player", 105, 110, nullptr, openMultiPlayerPage, false, 0, 0, 0},
        {"High Scores", 111, 101, nullptr, showHighScores, false, 0, 0, 0},
        {"Options", 127, 65, nullptr, openOptionsPage, false, 0, 0, 0},
        {"Quit", 141, 38, nullptr, quitAction, false, 0, 0, 0},
        // Under the others, which keep their places.
        {"Online", Centred, 0, nullptr, openOnlinePage, false, 0, 0, 0},
    };
    fillPage(MainPage, 5, mainItems, 6);

    const ItemRow onlineItems[] = {
        {"Daily", Centred, 0, nullptr, openDailyPage, false, 0, 0, 0},
        {"Record Boards", Centred, 0, nullptr, openRecordBoards, false, 0, 0, 0},
        {"Create Game", Centred, 0, nullptr, onlineCreateAction, false, 0, 0, 0},
        {"Join Game", Centred, 0, nullptr, onlineJoinAction, false, 0, 0, 0},
        {"My Games", Centred, 0, nullptr, onlineMyGamesAction, false, 0, 0, 0},
        {"Play Now", Centred, 0, nullptr, onlinePlayNowAction, false, 0, 0, 0},
        {"Server", Centred, 0, nullptr, onlineServerAction, false, 0, 0, 0},
    };
    fillPage(OnlinePage, ServerItem, onlineItems, ServerItem + 1);
    // Seven items: closer together, so the last clears the status line.
    for (int i = 0; i <= ServerItem; ++i) menus.pages[OnlinePage].items[i].y = 64 + 21 * i;

    const ItemRow singleItems[] = {
        {"Challenge Mode", Centred, 0, nullptr, runChallengeGrid, false, 0, 0, 0},
        {"Timer Mode", 112, 95, nullptr, openTimerPage, false, 0, 0, 0},
        {"No-Miss Mode", Centred, 0, nullptr, startNoMiss, false, 0, 0, 0},
        {"FreePlay", 122, 75, nullptr, startFreePlay, false, 0, 0, 0},
        {"Tutorial", Centred, 0, nullptr, runTutorial, false, 0, 0, 0},
    };
    fillPage(SinglePlayerPage, 4, singleItems, 5);

    const ItemRow levelItems[] = {
        {"Level: ", 131, 57, nullptr, startLevelFromItem, true, 1, 1, 25},
        {"File 2", 131, 57, nullptr, startFirstLevel, false, 0, 0, 0},
        {"File 3", 131, 57, nullptr, startFirstLevel, false, 0, 0, 0},
        {"File 4", 131, 57, nullptr, startFirstLevel, false, 0, 0, 0},
    };
    fillPage(ChallengeNumberPage, 3, levelItems, 4);

    const ItemRow timerItems[] = {
        {"Fixed Timer", 108, 103, nullptr, startFixedTimer, false, 0, 0, 0},
        {"Relative Timer", 96, 128, nullptr, startRelativeTimer, false, 0, 0, 0},
    };
    fillPage(TimerPage, 1, timerItems, 2);

    const ItemRow multiItems[] = {
        {"Players: ", 112, 95, nullptr, nullptr, true, 2, 2, 6},
        {"Turn Limit: ", Centred, 0, "Turn Limit:   ", nullptr, true, 20, 2, 50},
        {"Computers: ", Centred, 0, "Computers:  ", nullptr, true, 0, 0, 2},
        {"Skill: ", Centred, 0, "Skill: Normal", nullptr, true, 1, 0, 3},
        {"Start!", Centred, 0, "Start !", startMultiPlayerFromItems, false, 0, 0, 0},
    };
    fillPage(MultiPlayerPage, 4, multiItems, 5);
    menus.pages[MultiPlayerPage].items[3].valueNames = skillNames;

    // The measuring texts leave one blank per digit so label and number sit mid-screen.
    const ItemRow optionItems[] = {
        {"Blok Speed: ", 100, 120, nullptr, nullptr, true, 1, 1, 3},
        {"Blok Set: ", Centred, 0, "Blok Set:  ", nullptr, true, 1, 1, 2},
        {"Volume: ", Centred, 0, "Volume:    ", nullptr, true, 90, 0, 128},
        {"Save Settings", Centred, 0, nullptr, saveSettingsAction, false, 0, 0, 0},
        {"Reset Settings", Centred, 0, nullptr, resetSettingsAction, false, 0, 0, 0},
        // The page's last free place, under the others, which keep theirs.
        {"Controls", Centred, 0, nullptr, runControlsPage, false, 0, 0, 0},
    };
    fillPage(OptionsPage, 5, optionItems, 6);

    // Slot 5 is built but lies beyond lastIndex, so it is neither shown nor selectable.
    const ItemRow pauseItems[] = {
        {"Return to Game", Centred, 0, nullptr, resumeGame, false, 0, 0, 0},
        {"Reset Game", Centred, 0, nullptr, resetGame, false, 0, 0, 0},
        {"Options", Centred, 0, nullptr, openOptionsPage, false, 0, 0, 0},
        {"Quit to Menu", Centred, 0, nullptr, quitToMenu, false, 0, 0, 0},
        {"Show Hint", Centred, 0, nullptr, hintFromPause, false, 0, 0, 0},
        {"Quit Troka", Centred, 0, nullptr, quitProgram, false, 0, 0, 0},
    };
    fillPage(PausePage, 4, pauseItems, 6);
}

void openSinglePlayerPage() { showMenuPage(SinglePlayerPage); }
void openMultiPlayerPage() { showMenuPage(MultiPlayerPage); }

// Has to follow a change of Players. Going from 4 players to 3 with 4 computers brings both the
// maximum and the value to 3; going up lifts only the maximum.
void limitComputers() {
    // Up to every seat: a table of computers only is a game to watch.
    MenuItem* items = menus.pages[MultiPlayerPage].items;
    items[2].max = items[0].value;
    if (items[2].value > items[2].max) items[2].value = items[2].max;
}
void openTimerPage() { showMenuPage(TimerPage); }

void syncOptionItems() {
    MenuItem* options = menus.pages[OptionsPage].items;
    // On a 0 the item keeps its earlier value, since 0 lies below its minimum of 1.
    if (int32_t item = speedItemForStep(settings.blokSpeedStep)) options[0].value = item;
    // Any set but 1 shows as 2, which keeps the item within 1 to 2.
    options[1].value = settings.blokSet == 1 ? 1 : 2;
    options[2].value = settings.volume;
}

void openOptionsPage() {
    // Set or cleared every time: a flag left over from a pause that ended another
    // way must not send the main menu's options back to a pause page.
    menus.optionsFromPause = menus.page == PausePage ? 1 : 0;
    // Before the page is shown, so it opens with the current settings.
    syncOptionItems();
    showMenuPage(OptionsPage);
}

void leaveOptionsPage() {
    if (menus.optionsFromPause) {
        showMenuPage(PausePage);
        menus.optionsFromPause = 0;
    } else {
        showMenuPage(MainPage);
    }
}

// Item 0 is set after the page change, which puts the cursor on Return to Game or Single Player,
// depending on where the options were opened.
void saveSettingsAction() {
    writeSaveFile();
    leaveOptionsPage();
    menus.item = 0;
}

// Changes the settings in memory and stays on the page; nothing here writes the save file. The
// items are synced after the assignments, or they would go on showing the old numbers.
void resetSettingsAction() {
    settings.blokSpeedStep = 8;
    settings.volume = 128;
    settings.blokSet = 1;
    syncOptionItems();
    // The pictures show the set the page names.
    showBlokSet(1);
}

void quitAction() { quitProgram(); }
