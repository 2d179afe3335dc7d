/*
 * Runs the Controls page as its own frame loop: draw, present, read presses, then look for a
 * captured key or pad button. A Page holds what one visit needs, while the bindings sit in the
 * shared keyMap, which choose, captured and controlsPress change in place. Rows are list
 * positions; platform::controlOrder turns a row into the control number that indexes the bindings
 * and names. A rebinding starts in choose, ends in captured, and report words the outcome and
 * stores the map. Page::waiting and the platform's capture mode are two halves of one state and
 * have to be switched together.
 */
#include "ui/controlspage.h"

#include <cstdio>
#include <string>

#include "app/assets.h"
#include "app/controls.h"
#include "app/controlsfile.h"
#include "platform/gamepad.h"
#include "platform/keymap.h"
#include "platform/platform.h"
#include "ui/draw.h"
#include "ui/pagekit.h"
#include "ui/pages.h"

namespace {

using platform::ControlCount;
using platform::keyMap;

// The twenty buttons, then "Reset to defaults" where they can change.
constexpr int ResetRow = ControlCount;
// The reset row is the extra one, so where keys are fixed the selection can never reach ResetRow.
int rowCount() { return platform::keysRemappable() ? ControlCount + 1 : ControlCount; }
constexpr int VisibleRows = 9;
constexpr int FirstRowY = 34;
constexpr int RowHeight = 18;
constexpr int KeysX = 112;
constexpr int PadX = 250;

// row, top and cameFrom are positions in the list, not control numbers. waiting above 0 also means
// that platform input capture is on.
struct Page {
    int row = 0;
    int top = 0;          // the first row shown
    int waiting = 0;      // frames left to press the new key; 0: not waiting
    int cameFrom = -1;    // the row a moved key or pad button left, outlined
    std::string message;  // one line under the rows
    bool refused = false; // the message says no
    bool leaving = false;
};

// What stands for each row on the handheld, by button number.
const char* const handheldButtons[ControlCount] = {
    "stick up",       "stick up-left", "stick left",   "stick down-left", "stick down",
    "stick down-right", "stick right", "stick up-right", "START button",  "SELECT button",
    "L shoulder",     "R shoulder",    "A button",     "B button",        "X button",
    "Y button",       "volume +",      "volume -",     "stick pressed",   "pause page: Show Hint"};

// Unused slots are skipped wherever they lie, so the comma depends on the text so far and not on
// the slot's position. A control without keys gives an empty string.
std::string keysOf(int control) {
    std::string text;
    for (SDLKey k : keyMap.keys[control]) {
        if (k == SDLK_UNKNOWN) continue;
        if (!text.empty()) text += ", ";
        text += platform::keyLabel(k);
    }
    return text;
}

// Two long names do not fit the medium font before the pad column.
void drawKeys(SDL_Surface* s, const std::string& keys, int y) {
    SDL_Surface* t = renderTextMedium(keys.c_str(), 255, 255, 255);
    // Empty text renders to null, which leaves the column blank for a control without keys.
    if (!t) return;
    // The room is 250 - 112 - 6 = 132 pixels. The y + 2 repeats the offset drawTextMedium adds, so
    // the keys line up with the control's name.
    if (t->w <= PadX - KeysX - 6)
        blitWhole(t, s, KeysX, y + 2);
    else
        drawTextSmall(s, keys.c_str(), KeysX, y + 1, 255, 255, 255);
    SDL_FreeSurface(t);
}

void draw(const Page& p) {
    SDL_Surface* s = assets.screen;
    if (!s) return;
    clearScreen();
    drawBackdrop();

    drawPageTitle(s, "Controls");

    bool fixed = !platform::keysRemappable();
    for (int i = 0; i < VisibleRows && p.top + i < rowCount(); ++i) {
        int row = p.top + i;
        // Rows start at 34, 52 and so on; the ninth starts at 178 and ends at 196, just above the
        // hint at 198.
        int y = FirstRowY + RowHeight * i;
        if (row == p.row)
            blendBox(s, 8, (Sint16)(y + 1), 311, (Sint16)(y + RowHeight), SDL_MapRGB(s->format, 0, 0, 160), 150);
        if (row == p.cameFrom) outlineBox(s, 8, y + 1, 311, y + RowHeight, 255, 255, 255, 200);
        // This has to come before the row is looked up in controlOrder: ResetRow equals
        // ControlCount and stands for no control.
        if (row == ResetRow) {
            drawTextCentredMedium(s, "Reset to defaults", y, 255, 255, 255);
            continue;
        }
        int control = platform::controlOrder[row];
        drawTextMedium(s, platform::controlName(control), 16, y, 255, 255, 255);
        if (row == p.row && p.waiting > 0) {
            char prompt[48];
            // Rounds the frames up to whole seconds: 150 gives 5, 31 gives 2 and 1 still gives 1,
            // so the countdown never shows 0 while it waits.
            std::snprintf(prompt, sizeof prompt, "press a key or pad button  %d", (p.waiting + 29) / 30);
            drawTextMedium(s, prompt, KeysX, y, 255, 255, 0);
            continue;
        }
        if (fixed) {
            drawTextMedium(s, handheldButtons[control], KeysX, y, 200, 200, 200);
            continue;
        }
        drawKeys(s, keysOf(control), y);
        if (keyMap.pad[control] != platform::NoPadButton) {
            char pad[16];
            std::snprintf(pad, sizeof pad, "pad %d", keyMap.pad[control]);
            drawTextMedium(s, pad, PadX, y, 200, 200, 200);
        }
    }
    // The font's pad pictures: more rows above or below.
    if (p.top > 0) drawTextSmall(s, "[", 302, FirstRowY, 255, 255, 255);
    // With 21 rows the list scrolls to top 12 at most, where 12 + 9 = 21 and the lower mark goes
    // away.
    if (p.top + VisibleRows < rowCount())
        drawTextSmall(s, "~", 302, FirstRowY + RowHeight * (VisibleRows - 1), 255, 255, 255);

    const char* hint = fixed            ? "The handheld's buttons are fixed"
                       : p.waiting > 0  ? "Escape keeps it as it was"
                                        : "; change   SELECT clear   START back";
    drawTextCentredMedium(s, hint, 198, 200, 200, 200);
    if (!p.message.empty())
        drawTextCentredMedium(s, p.message.c_str(), 218, 255, p.refused ? 96 : 255, p.refused ? 96 : 255);
}

// Sets text and colour flag together, so an earlier refusal does not tint the next message. Empty
// text removes the line.
void say(Page& p, const std::string& text, bool refused = false) {
    p.message = text;
    p.refused = refused;
}

// What a change did, in one line; a change made is stored at once.
void report(Page& p, const platform::BindOutcome& out, const std::string& what) {
    // Cleared before the result is looked at, so an outline from an earlier change does not
    // outlast this one.
    p.cameFrom = -1;
    if (out.result == platform::BindResult::Refused) {
        say(p, std::string("Refused: ") + platform::controlName(out.starved) + " needs a key", true);
        return;
    }
    // Like a refusal, this returns before the file is written, as there is nothing new to store.
    if (out.result == platform::BindResult::Unchanged) {
        say(p, "");
        return;
    }
    if (out.from >= 0) {
        // out.from is a control number but the outline needs a row, so the loop below searches
        // controlOrder backwards.
        say(p, what + " moved here from " + platform::controlName(out.from));
        for (int r = 0; r < ControlCount; ++r)
            if (platform::controlOrder[r] == out.from) p.cameFrom = r;
    } else if (out.pushedOut != SDLK_UNKNOWN) {
        say(p, what + " in place of " + platform::keyLabel(out.pushedOut));
    } else {
        say(p, "");
    }
    // Comes last so that a failed write replaces the success message. It also sets refused, which
    // controlsPress checks before it adds a message of its own.
    if (!writeControlsFile()) say(p, "Not saved: see the terminal", true);
}

// Scrolls by the least that shows the selected row: with top 0, moving to row 9 gives top 1, and
// wrapping round to row 20 gives top 12.
void keepRowShown(Page& p) {
    if (p.row < p.top) p.top = p.row;
    if (p.row >= p.top + VisibleRows) p.top = p.row - VisibleRows + 1;
}

void move(Page& p, int step) {
    // Adding rowCount() keeps the remainder from going negative: from row 0 a step of -1 gives (0
    // - 1 + 21) % 21 = 20.
    p.row = (p.row + step + rowCount()) % rowCount();
    keepRowShown(p);
}

// On the reset row this replaces the whole map and stores it at once; on any other row it only
// starts the wait, and captured makes the change later.
void choose(Page& p) {
    if (!platform::keysRemappable()) return;
    if (p.row == ResetRow) {
        keyMap = platform::defaultKeyMap(platform::padLayout() == platform::PadLayout::Positional);
        p.cameFrom = -1;
        say(p, writeControlsFile() ? "The default controls are back" : "Not saved: see the terminal",
            false);
        return;
    }
    p.waiting = CaptureFrames;
    say(p, "");
    platform::captureInput(true);
}

// Undoes both things choose switched on. The page also calls it on leaving, whether or not a wait
// is running.
void stopWaiting(Page& p) {
    p.waiting = 0;
    platform::captureInput(false);
}

void captured(Page& p) {
    SDLKey key;
    int pad;
    // Nothing taken yet: the wait goes on and the frame loop keeps counting it down.
    if (!platform::takeCaptured(&key, &pad)) return;
    // The row is still the one choose was called on, because controlsPress ignores movement during
    // a wait.
    int control = platform::controlOrder[p.row];
    stopWaiting(p);
    // An unknown key means that a pad button was taken instead, and pad holds its number.
    if (key != SDLK_UNKNOWN) {
        // A reserved key ends the wait without touching the map; the row has to be chosen again.
        if (platform::reservedKey(key)) {
            say(p, platform::keyLabel(key) + " stays where it is", true);
            return;
        }
        report(p, platform::bindKey(keyMap, control, key), platform::keyLabel(platform::sameKey(key)));
    } else {
        report(p, platform::bindPad(keyMap, control, pad), "pad " + std::to_string(pad));
    }
}

void controlsPress(Page& p, const PagePress& press) {
    // During a wait every press but START is dropped here, so the key being bound does not also
    // move the selection or leave the page.
    if (p.waiting > 0) {
        // Escape comes as START whatever the map says; the pad's own START is
        // taken as the new button.
        if (press.button == BtnStart) {
            stopWaiting(p);
            say(p, "");
        }
        return;
    }
    switch (press.act) {
        case PageUp: move(p, -1); break;
        case PageDown: move(p, 1); break;
        case PageChoose: choose(p); break;
        case PageBack:
            // B chooses, as on the menu pages around this one.
            if (press.button == BtnB)
                choose(p);
            else
                p.leaving = true;
            break;
        case PageOther:
            // The reset row has no control to clear, and fixed buttons cannot be cleared.
            if (press.button == BtnSelect && p.row != ResetRow && platform::keysRemappable()) {
                int control = platform::controlOrder[p.row];
                platform::BindOutcome out = platform::clearControl(keyMap, control);
                report(p, out, "");
                // report has already tried to store the change; testing refused keeps its "Not
                // saved" message from being overwritten.
                if (out.result == platform::BindResult::Bound && !p.refused)
                    say(p, std::string(platform::controlName(control)) + " has no key or pad button now");
            }
            break;
        default: break;
    }
}

}  // namespace

void runControlsPage() {
    // This also makes Options the current menu page, so a return without a transition still lands
    // there.
    closeDoors(OptionsPage);
    Page p;
    PageReader reader;
    // openDoors copies the screen as it stands, so the page has to be drawn before the doors part.
    draw(p);
    openDoors();
    while (!p.leaving) {
        draw(p);
        presentFrame();
        pageFrame(reader, "controls page",
                  ChoiceButtons | buttonBit(BtnUp) | buttonBit(BtnDown) | buttonBit(BtnSelect));
        PagePress press;
        while (!p.leaving && nextPress(reader, &press)) {
            if (press.act == PageQuit) {
                // On a desktop the game has ended already; on the handheld the
                // menu loop goes on without a transition, as from High Scores.
                stopWaiting(p);
                return;
            }
            controlsPress(p, press);
            // Looked for after each press, so a key already taken ends the wait before the next
            // queued press is handled; otherwise that press would be dropped.
            if (p.waiting > 0) captured(p);
        }
        // The key taken may have been the last event read.
        if (p.waiting > 0) captured(p);
        // Counts one frame per pass, after captured has had its turn, so a key taken in the last
        // frame still counts.
        if (p.waiting > 0 && --p.waiting == 0) {
            platform::captureInput(false);
            say(p, "Nothing pressed: no change");
        }
    }
    stopWaiting(p);
    showMenuPage(OptionsPage);
}
