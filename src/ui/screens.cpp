/*
 * Draws the loading picture and runs two blocking screens, the intro and the high scores, each
 * with its own event loop. The intro fades and slides pictures up to the title, waits there with
 * demos in between, then closes the doors and opens them on the menu. On the way it copies the
 * title into the door pictures, which later transitions share. The high scores let a record be
 * picked and its replay watched, or the records reset, and go back to the main page through
 * showMenuPage.
 */
#include "ui/screens.h"

#include <cstdio>

#include "app/assets.h"
#include "app/controls.h"
#include "app/replayfile.h"
#include "app/settings.h"
#include "modes/challenges.h"
#include "modes/watch.h"
#include "ui/dialogs.h"
#include "modes/modes.h"
#include "platform/paths.h"
#include "platform/platform.h"
#include "ui/draw.h"
#include "ui/pages.h"

namespace {

// The loading screen's notice: six lines at these x positions.
const char* const noticeLines[6] = {
    "Welcome to Troka, a puzzle of bloks!",
    "Fire bloks into the rows and columns,",
    "push the lines along,",
    "make sets of three or more",
    "and see them burst.",
    "Have fun playing!",
};
// Paired with noticeLines by index, so both must keep the same order and count.
const int noticeX[6] = {37, 40, 78, 68, 94, 92};

}  // namespace

void drawLoadingScreen() {
    SDL_Surface* s = assets.screen;
    if (!s) return;
    SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, 0, 0, 0));
    blitWhole(assets.logo, s, 103, 0);
    // The text hangs from the logo's height, so without a logo it starts at the top of the screen.
    int h = assets.logo ? assets.logo->h : 0;
    for (int i = 0; i < 6; ++i) drawTextMedium(s, noticeLines[i], noticeX[i], h + 20 * i, 255, 255, 255);
    drawTextMedium(s, "Loading...", 130, h + 140, 255, 255, 255);
}

namespace {

// The intro's splash lives for the whole run; a second intro (only ever in
// tests) replaces it.
SDL_Surface* splash = nullptr;

// Tints the whole 320 by 240 screen over what is already drawn. alpha must stay within 0..255, as
// the cast would wrap it: 260 would come out as 4.
void wash(Uint32 colour, int alpha) {
    if (!assets.screen) return;
    blendBox(assets.screen, 0, 0, 319, 239, colour, (Uint8)alpha);
}

// A missing picture counts as size 0, which keeps the centring sums usable.
int widthOf(SDL_Surface* p) { return p ? p->w : 0; }
int heightOf(SDL_Surface* p) { return p ? p->h : 0; }

// The buttons that cut the title's fade short. Directions, L and R do not, though the title loop
// after it ends on any button.
bool isSkipButton(int button) {
    switch (button) {
        case BtnStart:
        case BtnSelect:
        case BtnA:
        case BtnB:
        case BtnX:
        case BtnY:
        case BtnClick:
            return true;
        default:
            return false;
    }
}

// The picture stands between "TR" and "KA", which are placed from its left edge. The position is
// copied in, so a Title is built after the picture has come to rest.
struct Title {
    SDL_Surface* b;
    int xB, yB;
    void draw() const {
        SDL_Surface* s = assets.screen;
        blitWhole(b, s, xB, yB);
        drawTextHuge(s, "TR", xB - 55, yB + 20, 255, 255, 255);
        drawTextHuge(s, "KA", xB + 100, yB + 20, 255, 255, 255);
    }
};

void drawPressB() { drawTextSmall(assets.screen, "Press B", 130, 210, 255, 255, 255); }

}  // namespace

// Returns once the doors have opened on the menu. No events are polled here before the title's
// fade, so the steps ahead of it cannot be skipped.
void showIntro() {
    SDL_Surface* s = assets.screen;
    if (splash) SDL_FreeSurface(splash);
    splash = loadImage(platform::DataFile("29.png"));

    SDL_Surface* a = assets.introPictureA;
    SDL_Surface* b = assets.introPictureB;
    int xA = (320 - widthOf(a)) / 2;
    int yA = (240 - heightOf(a)) / 2;
    int xB = (320 - widthOf(b)) / 2;
    int yB = -heightOf(b);
    int hB = heightOf(b);
    int blink = 0;

    // The picture is drawn afresh each frame because the wash blends onto the surface; over an old
    // frame the tint would pile up. 0 to 250 in tens makes 26 frames.
    for (int alpha = 0; alpha <= 250; alpha += 10) {
        drawLoadingScreen();
        wash(palette.orange, alpha);
        presentFrame();
    }

    // Missing pictures skip the steps that would show them.
    if (splash) {
        for (int alpha = 255; alpha >= 5; alpha -= 10) {
            clearScreen();
            blitWhole(splash, s, 0, 0);
            wash(palette.orange, alpha);
            presentFrame();
        }
        platform::delayMs(2000);
        for (int alpha = 0; alpha <= 250; alpha += 10) {
            clearScreen();
            blitWhole(splash, s, 0, 0);
            wash(palette.black, alpha);
            presentFrame();
        }
    }

    if (a && b) {
        for (int alpha = 255; alpha >= 5; alpha -= 10) {
            clearScreen();
            blitWhole(a, s, xA, yA);
            wash(palette.black, alpha);
            presentFrame();
        }
        auto slideFrame = [&] {
            clearScreen();
            blitWhole(a, s, xA, yA);
            blitWhole(b, s, xB, yB);
            presentFrame();
        };
        // b drops in until its bottom edge meets a's top. With a 100 and b 60 pixels high, yA is
        // 70 and yB runs from -60 to 12, the first step of 4 not below 10.
        while (yB < yA - hB) {
            yB += 4;
            slideFrame();
        }
        // Both now move together, as if b pushed a down, until b is centred: in the same example
        // yB goes from 12 to 92 and yA from 70 to 150.
        while (yB < (240 - hB) / 2) {
            yA += 4;
            yB += 4;
            slideFrame();
        }
        // b rests while a sinks on alone, to 202 in that example.
        while (yA <= 199) {
            yA += 4;
            slideFrame();
        }
        for (int alpha = 0; alpha <= 250; alpha += 50) {
            clearScreen();
            if (yA <= 239) yA += 3;
            blitWhole(a, s, xA, yA);
            blitWhole(b, s, xB, yB);
            wash(palette.grey, alpha);
            presentFrame();
        }
    } else {
        // Without both pictures there is no slide, so the title's resting height is set directly.
        yB = (240 - hB) / 2;
    }

    playRandomTrack();
    const Title title{b, xB, yB};

    bool skip = false;
    bool quit = false;
    for (int alpha = 250; alpha >= 50 && !skip && !quit; alpha -= 50) {
        clearScreen();
        platform::screenInput = {"intro", ChoiceButtons | buttonBit(BtnSelect)};
        SDL_Event e;
        while (platform::pollEvent(&e)) {
            if (e.type == SDL_QUIT) quit = true;
            if (e.type == SDL_JOYBUTTONDOWN && isSkipButton(e.jbutton.button)) skip = true;
        }
        if (skip) break;
        if (blink + 1 <= 49) drawPressB();
        drawBackdrop();
        title.draw();
        wash(palette.grey, quit ? 9 : alpha);
        presentFrame();
        // The fade has at most five frames, which leave blink at 10, so the prompt is still lit
        // when the title loop takes over the count.
        blink += 2;
        if (blink > 65) blink = 0;
    }

    // The frame in which the button is read is still shown; the doors follow.
    int idle = 0;
    for (bool done = skip; !done;) {
        clearScreen();
        platform::screenInput = {"title", AllButtons};
        SDL_Event e;
        while (platform::pollEvent(&e))
            if (e.type == SDL_QUIT || e.type == SDL_JOYBUTTONDOWN) done = true;
        // Any button ends the loop, so idle needs no reset on a press; it counts title frames
        // since the start or the last demo.
        if (!done && ++idle >= DemoIdleFrames) {
            // Nobody there: a demo, then the title again behind the doors.
            idle = 0;
            runDemo();
            setBackdropFullScreen();
            closeDoors(MainPage);
            clearScreen();
            drawBackdrop();
            title.draw();
            openDoors();
            continue;
        }
        // The prompt shows while blink is 1 to 49 and is dark from 50 to 66, where it returns to
        // 0: 49 frames on, 17 off.
        ++blink;
        if (blink <= 49)
            drawPressB();
        else if (blink > 65)
            blink = 0;
        drawBackdrop();
        title.draw();
        presentFrame();
    }

    // The doors come in from both sides in eight frames, the left from -160 and the right from
    // 320. The title is drawn last, so it stays on top of them. The closed position is put
    // together below.
    for (int d = -160; d <= -20; d += 20) {
        clearScreen();
        drawBackdrop();
        blitWhole(assets.doorLeft, s, d, 0);
        blitWhole(assets.doorRight, s, 160 - d, 0);
        title.draw();
        presentFrame();
    }
    // Paint the title onto the doors: every later transition shows it.
    blitWhole(assets.doorLeft, s, 0, 0);
    // This picture is composed but not presented: it is the source of the copies below, so both
    // doors and the title must be in place first.
    blitWhole(assets.doorRight, s, 160, 0);
    title.draw();
    if (s && assets.doorLeft)
        blitRegion(s, assets.doorLeft, 0, 0, 0, 0, assets.doorLeft->w, assets.doorLeft->h);
    if (s && assets.doorRight)
        blitRegion(s, assets.doorRight, 160, 0, 0, 0, assets.doorRight->w, assets.doorRight->h);

    // The menu is drawn under the doors as they part by 10 pixels a frame, ending at -150 and 310,
    // just short of out of sight.
    for (int k = 0; k < 16; ++k) {
        drawMenuPage();
        blitWhole(assets.doorLeft, s, -10 * k, 0);
        blitWhole(assets.doorRight, s, 160 + 10 * k, 0);
        presentFrame();
    }
}

namespace {

// picked: the record UP and DOWN have chosen to watch, -1 before any.
void drawHighScores(const MenuItem* items, int picked) {
    SDL_Surface* s = assets.screen;
    if (!s) return;
    clearScreen();
    if (picked < 0)
        drawTextSmall(s, "- Press Select to Reset all scores -", 45, 220, 255, 255, 255);
    else
        drawTextSmall(s, "- ; < : watch the game that set it -", 50, 220, 255, 255, 255);
    drawBackdrop();
    drawItemHighlight(s, items[0]);
    if (picked >= 0) {
        // items[0] is the heading, so record 0 is items[1]. Its box runs from y 33 to 53 and the
        // next one's starts at 57, so neighbours do not touch.
        const MenuItem& row = items[picked + 1];
        outlineBox(s, 8, row.y + 3, 311, row.y + 23, 255, 255, 255, 200);
    }
    for (int i = 0; i < 9; ++i) drawMenuItem(s, items[i]);
}

// The game that set record i, on the screen; the High Scores come back after.
void watchRecord(const MenuItem* items, int i) {
    Replay replay;
    char why[200];
    if (!readReplayFile(recordReplayPath(i).c_str(), &replay, why, sizeof why)) {
        showOk("No replay of this record");
    } else {
        // The doors close only once the replay has been read; a failed read stays on this screen
        // with a message.
        closeDoors(MainPage);
        watchReplay(replay, gameForReplay(replay.header));
    }
    drawHighScores(items, i);
    openDoors();
}

}  // namespace

// Rows and items are filled once, so the list keeps the values found on entry, even after a replay
// has been watched.
void showHighScores() {
    closeDoors(MainPage);

    struct Row {
        const char* label;
        int32_t value;
        int x;
    };
    // The order is tied to the replay files: the game behind row i is read from, and removed at,
    // recordReplayPath(i). An x of -1 has the label centred by its width.
    const Row rows[8] = {
        {"Overall High Score: ", records.overallHighScore, 57},
        {"Highest Score in 1 Shot: ", records.bestShotScore, 34},
        {"Longest Time In Rel.Timer: ", records.longestRelTime, 21},
        {"HighScore without Missing: ", records.noMissHighScore, 25},
        {"Most Sets in 1 Shot: ", records.mostSetsInShot, 55},
        {"Most Bloks in 1 Shot: ", records.mostBloksInShot, 51},
        {"Highscore in Rel.Timer: ", records.relTimerHighScore, 48},
        {"Highscore in Fixed Timer:  ", records.fixedTimerHighScore, -1},
    };
    MenuItem items[9];
    items[0].label = "High Scores";
    items[0].x = 111;
    items[0].y = 6;
    items[0].width = 101;
    for (int i = 0; i < 8; ++i) {
        MenuItem& it = items[i + 1];
        it.label = rows[i].label;
        it.value = rows[i].value;
        it.showValue = 1;
        it.x = rows[i].x >= 0 ? rows[i].x : centredX(textWidthLarge(rows[i].label));
        it.y = 30 + 24 * i;
    }

    // No press brings this back to -1: after the first UP or DOWN, A, B and the click watch a
    // game, and leaving takes START, X, Y or SELECT.
    int picked = -1;
    drawHighScores(items, picked);
    openDoors();

    for (;;) {
        drawHighScores(items, picked);
        presentFrame();
        bool leaving = false;
        platform::screenInput = {"high scores", ChoiceButtons | buttonBit(BtnSelect)};
        SDL_Event e;
        while (platform::pollEvent(&e)) {
            // A closed window returns at once, without going through the menu page.
            if (e.type == SDL_QUIT) return;
            // The screen is gone once the doors have opened on the menu; the
            // rest of the queue is read without effect.
            if (leaving) continue;
            if (e.type == SDL_JOYBUTTONDOWN) {
                switch (e.jbutton.button) {
                    case BtnUp:
                        // UP from -1 lands on 7, the last record, just as it does from 0.
                        picked = picked <= 0 ? 7 : picked - 1;
                        break;
                    case BtnDown:
                        picked = picked >= 7 ? 0 : picked + 1;
                        break;
                    case BtnA:
                    case BtnB:
                    case BtnClick:
                        // A record picked: its game; otherwise back as before.
                        if (picked >= 0) {
                            watchRecord(items, picked);
                            break;
                        }
                        [[fallthrough]];
                    case BtnStart:
                    case BtnX:
                    case BtnY:
                        showMenuPage(MainPage);
                        leaving = true;
                        break;
                    case BtnSelect:
                        // Zeros reach the file with the next write; the
                        // games that set the old values go at once.
                        records = Records{};
                        // A record without a replay file makes remove fail, which changes nothing
                        // and is ignored.
                        for (int i = 0; i < 8; ++i) std::remove(recordReplayPath(i).c_str());
                        showMenuPage(MainPage);
                        leaving = true;
                        break;
                    case BtnL:
                    case BtnR:
                        // This loop polls events itself instead of using a PageReader, so changing
                        // track has to be handled here.
                        playRandomTrack();
                        break;
                    default:
                        break;
                }
            } else if (e.type == SDL_JOYBUTTONUP) {
                clearHeldForRelease(e.jbutton.button);
            }
        }
        if (leaving) return;
    }
}
