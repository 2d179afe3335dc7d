#include "ui/menuloop.h"

#include "app/assets.h"
#include "app/controls.h"
#include "app/savefile.h"
#include "modes/modes.h"
#include "online/pages.h"
#include "platform/platform.h"
#include "ui/dialogs.h"
#include "ui/draw.h"
#include "ui/menus.h"
#include "ui/pagekit.h"

int menuLoopDepth = 0;

void connectMenuHooks() {
    // The pause page runs this loop again on top of the game.
    pauseMenuLoop = runMenuLoop;
}

namespace {

MenuItem* currentItem() {
    if (menus.page >= 10 || menus.item < 0 || menus.item > 6) return nullptr;
    return &menus.pages[menus.page].items[menus.item];
}

void buttonDown(int button, PageReader& reader) {
    switch (button) {
        case BtnB:
            // The Online page is left with B: it must work with A, B and the pad alone.
            if (menus.page == OnlinePage) {
                backStep();
                break;
            }
            [[fallthrough]];
        case BtnA:
        case BtnClick:
            if (menus.page == OnlinePage && !onlineItemReady(menus.item)) break;
            if (MenuItem* item = currentItem()) {
                item->action();
                syncOptionItems();
                // A game or the tutorial came back to this run instead of a
                // fresh one starting (its new board narrowed the backdrop).
                // Directions let go during play never reached us: forget them,
                // or the cursor runs on by itself.
                if (backdrop.width != 320) forgetHeld(reader);
            }
            break;
        case BtnStart:
        case BtnX:
        case BtnY:
            backStep();
            break;
        default:
            break;
    }
}

void moves(bool up, bool down, bool left, bool right);

// Frames the main menu has waited for a button; the demo starts at DemoIdleFrames.
int idleFrames = 0;

void handlePresses(PageReader& reader) {
    PagePress p;
    // Once an action hands control back, the rest of the queue belongs to the
    // caller (play goes on with the remaining events).
    while (!menus.leaveRequested && nextPress(reader, &p)) {
        switch (p.act) {
            case PageQuit: menus.leaveRequested = 1; break;
            case PageUp: moves(true, false, false, false); break;
            case PageDown: moves(false, true, false, false); break;
            case PageLeft: moves(false, false, true, false); break;
            case PageRight: moves(false, false, false, true); break;
            default: buttonDown(p.button, reader); break;
        }
    }
    if (reader.pressed) idleFrames = 0;
    // The volume buttons change the Options page's item.
    if (playInput.volumeStep != 0) syncOptionItems();
}

void moves(bool up, bool down, bool left, bool right) {
    int last = menus.pages[menus.page].lastIndex;
    if (up) {
        if (--menus.item < 0) menus.item = last;
    } else if (down) {
        if (++menus.item > last) menus.item = 0;
    }
    if (right)
        stepCurrentItem(1);
    else if (left)
        stepCurrentItem(-1);
}

}  // namespace

void runMenuLoop() {
    ++menuLoopDepth;
    setBackdropFullScreen();
    menus.item = 0;
    menus.leaveRequested = 0;
    PageReader reader;
    for (;;) {
        // Play, the results, dialogs, the tutorial and a watched game change
        // the settings too; the page shows them as they are.
        syncOptionItems();
        drawMenuPage();
        drawOnlineStatusLine();
        presentFrame();
        // Only a value item takes LEFT and RIGHT.
        const MenuItem* item = currentItem();
        ButtonSet steps = item && item->showValue ? buttonBit(BtnLeft) | buttonBit(BtnRight) : 0;
        pageFrame(reader, "menu page", ChoiceButtons | buttonBit(BtnUp) | buttonBit(BtnDown) | steps);
        // A press moves at once; held directions repeat.
        handlePresses(reader);
        // The first menu loop's main page, untouched for a while, shows a demo.
        if (menuLoopDepth == 1 && menus.page == MainPage && ++idleFrames >= DemoIdleFrames) {
            idleFrames = 0;
            forgetHeld(reader);
            runDemo();
            showMenuPage(MainPage);
        } else if (menus.page != MainPage) {
            idleFrames = 0;
        }
        // A game started by an action has narrowed the backdrop to the board.
        setBackdropFullScreen();
        if (menus.leaveRequested) {
            menus.leaveRequested = 0;
            break;
        }
    }
    --menuLoopDepth;
}

void stepCurrentItem(int d) {
    MenuItem* item = currentItem();
    if (!item) return;
    if (item->showValue) {
        item->value += d;
        if (item->value > item->max)
            item->value = item->min;
        else if (item->value < item->min)
            item->value = item->max;
    }
    if (menus.page == MultiPlayerPage) limitComputers();
    if (menus.page != OptionsPage) return;
    switch (menus.item) {
        case 2:
            settings.volume = item->value;
            applyVolume();
            break;
        case 0:
            // The new speed is stored at every step.
            if (int32_t step = speedStepForItem(item->value)) settings.blokSpeedStep = step;
            writeSaveFile();
            break;
        case 1:
            settings.blokSet = item->value;
            showBlokSet(settings.blokSet);
            break;
        default:
            break;
    }
}

void backStep() {
    switch (menus.page) {
        case MainPage:
            quitProgram();
        case SinglePlayerPage:
        case MultiPlayerPage:
        case OnlinePage:
            showMenuPage(MainPage);
            break;
        case ChallengeNumberPage:
        case TimerPage:
            showMenuPage(SinglePlayerPage);
            break;
        case OptionsPage:
            leaveOptionsPage();
            break;
        case PausePage:
            resumeGame();
            break;
        default:
            break;
    }
}
