/*
 * Runs the end-of-game screen and supplies the texts, rank and level unlocking behind it.
 * showResults records the outcome, prepares the shot review, draws the panel and then waits for a
 * button that leads onward, to the final board or to the review and back. Drawing the panel also
 * updates challengeProgress for a completed level, so the draw has to come before the save and
 * before the check for a finished challenge. The drawing code reads the game's totals from the
 * shared gs, and an optional hook can add drawing, take button presses or end the wait.
 */
#include "modes/results.h"

#include <SDL.h>
#include <cstdio>
#include <cstring>
#include <vector>

#include "app/assets.h"
#include "app/controls.h"
#include "app/savefile.h"
#include "core/coach.h"
#include "engine/gamestate.h"
#include "engine/render.h"
#include "engine/replay.h"
#include "modes/review.h"
#include "platform/platform.h"
#include "ui/dialogs.h"
#include "ui/draw.h"
#include "ui/pages.h"

// Holds the outcome last passed to showResults; 0 until the first results screen.
int lastResultOutcome = 0;
// Each callback is tested before it is called, so any of them may stay empty. Setting step also
// makes keepPanelUnder store the picture beneath the panel.
ResultsHook resultsHook;

namespace {

// One credits line: the label starts at the left and the name is padded to end at a common column.
// An empty label leaves only the name.
struct CreditRole {
    const char* label;
    const char* name;
};
const CreditRole creditRoles[CreditsLines - 1] = {
    {"Producer:", "Troka Team"},   {"Designer:", "Troka Team"},  {"Programmer:", "Troka Team"},
    {"Artist:", "Troka Team"},     {"Composer:", "Troka Team"},  {"Beta testers:", "Troka Team"},
    {"", "GP2X owners"},           {"", "Debian users"},         {"", "Every player"},
    {"", "and you!"}};


// A 14-point text with its top-left corner at (x, y).
void placeText(SDL_Surface* s, const char* text, int x, int y) {
    SDL_Surface* t = renderTextMedium(text, White, White, White);
    // A text that could not be rendered is left out, and the rest of the screen is still drawn.
    if (!t) return;
    blitWhole(t, s, x, y);
    SDL_FreeSurface(t);
}

void placeCentred(SDL_Surface* s, const char* text, int y) {
    SDL_Surface* t = renderTextMedium(text, White, White, White);
    if (!t) return;
    blitWhole(t, s, centredX(t->w), y);
    SDL_FreeSurface(t);
}

// A number whose right edge is at x = right.
void placeNumberRight(SDL_Surface* s, int n, int right, int y) {
    SDL_Surface* t = renderNumberMedium(n, White, White, White);
    if (!t) return;
    // A number 30 pixels wide with right = 238 starts at x = 208, so figures of different lengths
    // line up on their last digit.
    blitWhole(t, s, right - t->w, y);
    SDL_FreeSurface(t);
}

void placeRankLabel(SDL_Surface* s) {
    SDL_Surface* t = renderTextMedium("Rank:", White, White, White);
    if (!t) return;
    // Centres the label in the 50 pixels from x = 248: a text 40 wide starts at 253.
    blitWhole(t, s, 248 + (50 - t->w) / 2, 80);
    SDL_FreeSurface(t);
}

// Scores are indexed from 1, one per player up to 6; a current player outside that range counts as
// a score of 0.
int currentScore() {
    int p = gs.rules.currentPlayer;
    return p >= 1 && p <= 6 ? gs.rules.scores[p] : 0;
}

// The game's review, worked out once the results come up; shown when asked.
struct ResultsReview {
    bool offered;
    std::vector<ReviewShot> shots;
    ReviewSummary summary;
};
// Filled by showResults before the first draw, then read by drawPanel for the summary line and by
// waitOnPanel to decide whether X opens the review.
ResultsReview review;

// Draws the whole panel from gs and the review. It does more than draw: for a completed level it
// also opens the neighbours through unlockNeighbours.
void drawPanel(int outcome) {
    SDL_Surface* s = assets.screen;
    char line[128];
    blendBox(s, 0, 0, 319, 239, palette.black, 175);
    outlineBox(s, 20, 60, 300, 160, White, White, White, 225);
    resultTitle(outcome, line, sizeof line);
    placeCentred(s, line, 62);
    outlineBox(s, 20, 60, 300, 80, White, White, White, 225);
    outlineBox(s, 240, 60, 300, 160, White, White, White, 225);
    placeText(s, "Troka Destroyed:", 22, 80);
    placeNumberRight(s, gs.rules.stats.destroyedTotal, 238, 80);
    placeText(s, "Shots:", 22, 100);
    placeNumberRight(s, gs.rules.stats.shotsFired, 238, 100);
    placeText(s, "Time Taken:", 22, 120);
    // Both times must be set before the panel is drawn, as the difference is shown as it stands.
    placeNumberRight(s, gs.endSeconds - gs.startSeconds, 238, 120);
    if (outcome == OutcomeMultiPlayer) {
        playersLine(line, sizeof line);
        placeText(s, line, 22, 140);
    } else {
        placeText(s, "score:", 22, 140);
        placeNumberRight(s, currentScore(), 238, 140);
    }
    bool red = false;
    const char* letter = rankLetter(currentScore(), outcome, &red);
    if (red) {
        drawTextHuge(s, letter, 250, 80, 255, 50, 50);
    } else {
        drawTextHuge(s, letter, 250, 80, White, White, White);
    }
    placeRankLabel(s);
    // Outcomes 1 to 25 are level numbers. unlockNeighbours changes challengeProgress here and
    // reports at most one level per direction, which is why opened holds four; two opened levels
    // are listed at y = 165 and 183.
    if (outcome >= 1 && outcome <= 25) {
        int opened[4];
        int n = unlockNeighbours(outcome, opened);
        for (int k = 0; k < n; ++k) {
            std::snprintf(line, sizeof line, "unlocked level: %i", opened[k]);
            placeCentred(s, line, 165 + 18 * k);
        }
    }
    drawTextMedium(s, "Press <  to continue, SELECT to view game", 15, 220, White, White, White);
    // Above the panel: who was a computer, and whether the coach helped.
    if (outcome == OutcomeMultiPlayer && gs.computerSeats > 0) {
        computersLine(line, sizeof line);
        placeCentred(s, line, 20);
    }
    if (gs.hintsUsed > 0) placeCentred(s, "Hints were used: no records", 38);
    if (resultsHook.draw) resultsHook.draw();
    // Above everything else, so nothing moves for it.
    if (review.offered) {
        reviewLine(review.summary, line, sizeof line);
        placeCentred(s, line, 2);
    }
}

enum PanelExit { PanelContinue, PanelBoard, PanelReview };

// What the panel was drawn over, for a hook's redraw to draw it over the same.
SDL_Surface* panelUnder = nullptr;

// Has to run before drawPanel, while the screen still shows what lies beneath. Without a step hook
// no redraw can be asked for, so nothing is stored. The surface is made once in the screen's own
// format and reused until dropPanelUnder.
void keepPanelUnder() {
    SDL_Surface* s = assets.screen;
    if (!s || !resultsHook.step) return;
    if (!panelUnder)
        panelUnder = SDL_CreateRGBSurface(SDL_SWSURFACE, s->w, s->h, s->format->BitsPerPixel, s->format->Rmask,
                                          s->format->Gmask, s->format->Bmask, s->format->Amask);
    if (panelUnder) SDL_BlitSurface(s, nullptr, panelUnder, nullptr);
}

// Clearing the pointer lets the next keepPanelUnder allocate again and makes a second call
// harmless.
void dropPanelUnder() {
    if (panelUnder) SDL_FreeSurface(panelUnder);
    panelUnder = nullptr;
}

// Waits on the panel, one frame slot per pass, for SELECT (the board), X
// (the review, when offered) or any other button.
PanelExit waitOnPanel(int outcome) {
    int volumeStep = 0;
    for (;;) {
        platform::screenInput = {"results panel", AllButtons & ~VolumeButtons};
        SDL_Event e;
        while (platform::pollEvent(&e)) {
            if (e.type == SDL_JOYBUTTONDOWN) {
                int b = e.jbutton.button;
                // The hook sees each press first; when it returns true the press is used up,
                // volume and SELECT included.
                if (resultsHook.press && resultsHook.press(b)) continue;
                if (b == BtnSelect) return PanelBoard;
                // With no review on offer, X falls through to the last branch and continues like
                // any other button.
                if (b == BtnX && review.offered) return PanelReview;
                if (b == BtnVolUp) {
                    // The step stays set while the button is held, so the volume moves by 2 on
                    // every pass; releasing either volume button sets it back to 0.
                    volumeStep = 2;
                } else if (b == BtnVolDown) {
                    volumeStep = -2;
                } else {
                    return PanelContinue;
                }
            } else if (e.type == SDL_JOYBUTTONUP) {
                int b = e.jbutton.button;
                if (b == BtnVolUp || b == BtnVolDown) volumeStep = 0;
                // The key is up: play must not keep stepping either.
                releaseButton(b);
            }
        }
        if (volumeStep != 0) stepVolume(volumeStep);
        ResultsStep step = resultsHook.step ? resultsHook.step() : ResultsStay;
        if (step == ResultsLeave) return PanelContinue;
        if (step == ResultsRedraw) {
            // drawPanel blends its background over the screen, so the stored picture goes back
            // first; otherwise each redraw would blend over the previous panel.
            if (panelUnder) blitWhole(panelUnder, assets.screen, 0, 0);
            drawPanel(outcome);
            presentFrame();
            continue;
        }
        // The panel stays as drawn; only the pace is kept.
        platform::frameWait();
    }
}

// Reads events until a SELECT press; direction releases clear the held flags.
bool selectPressed() {
    platform::screenInput = {"final board or credits", buttonBit(BtnSelect)};
    bool pressed = false;
    SDL_Event e;
    // Stops at the first SELECT, leaving later events in the queue for whoever polls next.
    while (!pressed && platform::pollEvent(&e)) {
        if (e.type == SDL_JOYBUTTONDOWN && e.jbutton.button == BtnSelect) {
            pressed = true;
        } else if (e.type == SDL_JOYBUTTONUP) {
            clearHeldForRelease(e.jbutton.button);
        }
    }
    return pressed;
}

// Shows the finished board until SELECT. The board is rendered once before openDoors, then again
// on every pass with the prompt over it.
void viewFinalBoard() {
    SDL_Surface* s = assets.screen;
    renderGameFrame();
    openDoors();
    for (;;) {
        clearScreen();
        renderGameFrame();
        drawTextMedium(s, "Press SELECT to quit", 50, 220, White, White, White);
        presentFrame();
        if (selectPressed()) break;
    }
    closeDoors(0);
}

void drawCredits() {
    SDL_Surface* s = assets.screen;
    char line[40];
    for (int i = 0; i < CreditsLines; ++i) {
        creditsLine(i, line, sizeof line);
        drawTextCentredMedium(s, line, 20 * i, White, White, White);
    }
    drawBackdrop();
}

void showCompletion() {
    showOk("Congratulations, youve completed Troka!");
    clearScreen();
    drawCredits();
    openDoors();
    for (;;) {
        clearScreen();
        // Tested between clearing and drawing, so closeDoors starts from a cleared screen once
        // SELECT is pressed.
        if (selectPressed()) break;
        drawCredits();
        presentFrame();
    }
    closeDoors(0);
}

bool allCompleted() {
    for (int32_t state : challengeProgress)
        if (state != Completed) return false;
    return true;
}

}  // namespace

// Writes the heading for an outcome: the named outcomes first, then levels 1 to 25, and an empty
// string for anything else. A size of 0 or less leaves buf untouched.
void resultTitle(int outcome, char* buf, int size) {
    if (size <= 0) return;
    switch (outcome) {
        case OutcomeStatistics: std::snprintf(buf, size, "Statistics:"); return;
        case OutcomeFailed: std::snprintf(buf, size, "You failed"); return;
        case OutcomeMultiPlayer: std::snprintf(buf, size, "Results:"); return;
        case OutcomeOutOfTime: std::snprintf(buf, size, "You ran out of time"); return;
        case OutcomeMissed: std::snprintf(buf, size, "You missed"); return;
        default: break;
    }
    if (outcome >= 1 && outcome <= 25) {
        std::snprintf(buf, size, "You completed level %i", outcome);
    } else {
        buf[0] = 0;
    }
}

void playersLine(char* buf, int size) {
    if (size <= 0) return;
    buf[0] = 0;
    // Clamped to 2 to 6, so the loop stays within the players' scores and at least two are listed.
    int players = gs.rules.playerCount < 2 ? 2 : gs.rules.playerCount > 6 ? 6 : gs.rules.playerCount;
    int used = 0;
    for (int p = 1; p <= players && used < size; ++p) {
        int n = std::snprintf(buf + used, size - used, p == 1 ? "%iP: %i" : " %iP: %i", p,
                              gs.rules.scores[p]);
        if (n < 0) break;
        // snprintf returns the length it wanted to write, so a cut-off entry pushes used to size
        // or beyond and ends the loop. Scores of 120 and 80 give "1P: 120 2P: 80".
        used += n;
    }
}

void computersLine(char* buf, int size) {
    if (size <= 0) return;
    int players = gs.rules.playerCount < 1 ? 1 : gs.rules.playerCount > 6 ? 6 : gs.rules.playerCount;
    int seats = gs.computerSeats < 0 ? 0 : gs.computerSeats > players ? players : gs.computerSeats;
    int skill = gs.computerSkill < 0 || gs.computerSkill > 3 ? 1 : gs.computerSkill;
    // Computers take the last seats: with 4 players and 2 computer seats, first is 3 and the line
    // names 3P-4P. The clamps above keep the seats within the players and turn a skill outside 0
    // to 3 into 1.
    int first = players - seats + 1;
    if (seats == 0)
        buf[0] = 0;
    else if (seats == 1)
        std::snprintf(buf, size, "Computer: %iP (%s)", first, skillNames[skill]);
    else
        std::snprintf(buf, size, "Computers: %iP-%iP (%s)", first, players, skillNames[skill]);
}

void creditsLine(int i, char* buf, int size) {
    if (size <= 0) return;
    if (i == 0) {
        std::snprintf(buf, size, "- Credits -");
    } else if (i >= 1 && i < CreditsLines) {
        const CreditRole& r = creditRoles[i - 1];
        // The name is right-aligned to end at column 25: "Producer:" has 9 characters, so the name
        // gets a field of 16.
        int pad = 25 - (int)std::strlen(r.label);
        std::snprintf(buf, size, "%s%*s", r.label, pad, r.name);
    } else {
        buf[0] = 0;
    }
}

// The order of the tests decides: above 200 is an A even for OutcomeFailed, and only then does
// failing or a negative score give a red F. Otherwise 101 to 200 is a B and 0 to 100 a C.
const char* rankLetter(int score, int outcome, bool* red) {
    *red = false;
    if (score > 200) return "A";
    if (outcome == OutcomeFailed || score < 0) {
        *red = true;
        return "F";
    }
    if (score > 100) return "B";
    return "C";
}

namespace {

// Neighbours of level n at index n - 1, in unlock order; 0 = none.
const unsigned char neighbourUp[25] = {0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8,
                                       9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
const unsigned char neighbourRight[25] = {2, 3, 4, 5, 0, 7, 8, 9, 10, 0, 12, 13, 14,
                                          15, 0, 17, 18, 19, 20, 0, 22, 23, 24, 25, 0};
const unsigned char neighbourDown[25] = {6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18,
                                         19, 20, 21, 22, 23, 24, 25, 0, 0, 0, 0, 0};
const unsigned char neighbourLeft[25] = {0, 1, 2, 3, 4, 0, 6, 7, 8, 9, 0, 11, 12,
                                         13, 14, 0, 16, 17, 18, 19, 0, 21, 22, 23, 24};
// Levels form a 5 by 5 grid numbered row by row, and direction 0 to 3 means up, right, down, left.
// Level 7 has neighbours 2, 8, 12 and 6; the grid's edges hold 0.
const unsigned char* const neighbourTables[4] = {neighbourUp, neighbourRight, neighbourDown,
                                                 neighbourLeft};

}  // namespace

int levelNeighbour(int level, int direction) {
    if (level < 1 || level > 25 || direction < 0 || direction > 3) return 0;
    return neighbourTables[direction][level - 1];
}

// Marks the level Completed, opens its Locked neighbours and lists them in unlocked, which needs
// room for four. With 2 and 6 locked, completing level 1 writes 2, 6 and returns 2. A level
// already Completed returns 0 and changes nothing, so a repeated call is harmless.
int unlockNeighbours(int level, int* unlocked) {
    if (level < 1 || level > 25 || challengeProgress[level - 1] == Completed) return 0;
    int n = 0;
    for (int direction = 0; direction < 4; ++direction) {
        int other = levelNeighbour(level, direction);
        if (other != 0 && challengeProgress[other - 1] == Locked) {
            challengeProgress[other - 1] = Open;
            unlocked[n++] = other;
        }
    }
    challengeProgress[level - 1] = Completed;
    return n;
}

void showResults(int outcome) {
    lastResultOutcome = outcome;
    // A review needs at least one recorded shot and must not be held back; otherwise the shot list
    // is emptied, so nothing remains from an earlier game.
    review.offered = !reviewHeld && !gameShots.empty();
    review.shots = review.offered ? reviewGame(gameShots) : std::vector<ReviewShot>{};
    review.summary = reviewSummary(review.shots, gs.rules.playerCount, gs.computerSeats);
    keepPanelUnder();
    drawPanel(outcome);
    if (assets.screen) SDL_Flip(assets.screen);
    // Comes after drawPanel, which has updated the level progress, and before the wait, so the
    // save does not depend on how the player leaves the panel.
    writeSaveFile();
    PanelExit exit = waitOnPanel(outcome);
    while (exit == PanelReview) {
        showReview(review.shots, review.summary);
        // Back to the panel as it was: the final board under it, then the panel.
        clearScreen();
        renderGameFrame();
        // The review has drawn over the screen, so the board just rendered is stored again before
        // the panel covers it.
        keepPanelUnder();
        drawPanel(outcome);
        presentFrame();
        exit = waitOnPanel(outcome);
    }
    dropPanelUnder();
    if (exit == PanelBoard) viewFinalBoard();
    // drawPanel has already marked this level Completed, so finishing the last open one counts
    // here. Replaying a level after all 25 are done shows the completion screens again.
    if (outcome >= 1 && outcome <= 25 && allCompleted()) showCompletion();
    writeSaveFile();
}
