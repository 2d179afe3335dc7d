/*
 * Runs four pages of captions over a board that can be played while the text is read. runTutorial
 * takes the pages in turn, and each waits on its messages by repeating tutorialFrameStep, which
 * draws, reads the events and moves the shooter. The step reports back through two shared flags,
 * advance and skipPage, which the page code tests and clears. The caption pointers must be set
 * before a step, since the step draws them. Presenting the frame is left to the caller, so a page
 * can be drawn before the doors open.
 */
#include "modes/tutorial.h"

#include <SDL.h>

#include "app/assets.h"
#include "app/controls.h"
#include "engine/gamestate.h"
#include "engine/playinput.h"
#include "engine/render.h"
#include "engine/shot.h"
#include "modes/modes.h"
#include "platform/platform.h"
#include "ui/draw.h"
#include "ui/pages.h"

const TutorialMessage tutorialPage1[5] = {
    {"Welcome to the TRoka tutorial!", "Press ; <"},
    {"In the game, [ ~ { `  will move the blok,  ", "and ; < > *  will fire.  Press ; <"},
    {"In the tutorial,  ; <  will go to the next", "message.  Using > * [ ~ { ` , you can control"},
    {"the game, to try out what you learn,", " and R or L will skip to another song.  "},
    {"Once you think you understand a topic,", "you can press START to skip to the next one."},
};
const TutorialMessage tutorialPage2[9] = {
    {"Gameplay:", "WHen you fire a blok,"},
    {"the blok Pushes into a row.  If there", "are no empty spaces in the row,"},
    {"the blok on the other side will shoot off.", "If 3 or more bloks of the same type"},
    {"touch each other, they explode.", "The more troka in a set when it explodes,"},
    {"the more points you get.", "If you explode multiple sets,"},
    {"THe amount of points you get", "is multiplied by the number of sets."},
    {"Its possible to get more", "than 700 points in one shot!"},
    {"If you shoot, and nothing explodes,", "you'll start to lose points."},
    {"THe more times you miss, the more ", "points you lose when you miss"},
};
const TutorialMessage tutorialPage3[10] = {
    {"game modes:", "In CHallenge mode,"},
    {"you complete challenges to unlock new", "ones, and get a sense of accomplishment"},
    {"When you start a challenge,", "the objective of the challenge will appear."},
    {"Like in all other game modes,", "you can press SELECT to view"},
    {"The current goal.", "In Relative Timer Mode,"},
    {"or Rel. Timer, YOu start with 20 ", "seconds. Whenever you score points, "},
    {"some time is added to the clock.  ", "If you run out of time, you lose!"},
    {"In Fixed timer mode,", "you have 1 minute"},
    {"to get as many points as possible.", ""},
    {"In No-Miss mode, as soon as you shoot a", "blok, and nothing explodes, you lose.  "},
};
const TutorialMessage tutorialPage4[1] = {
    {"Thats it,", "Have fun!"},
};

int tutorialPageIndex = 0;
const char* tutorialLine1 = "";
const char* tutorialLine2 = "";

namespace {

// Set by tutorialFrameStep and cleared by the page code before a message is waited on. Being a
// flag and not a count, it moves on by one message even when two presses arrive in one frame.
bool advance = false;
// START was read: the rest of the page is dropped.
bool skipPage = false;

// Keeps the pointers and copies no text, so the strings must outlive their time on show. The page
// tables hold literals, which do.
void setLines(const TutorialMessage& m) {
    tutorialLine1 = m.line1;
    tutorialLine2 = m.line2;
}

void drawBand(SDL_Surface* s) {
    // The band keeps clear of the shooter when it walks the bottom edge.
    bool top = gs.shooter.side == Bottom;
    if (top) {
        blendBox(s, 0, 0, 319, 40, palette.black, 150);
        outlineBox(s, 1, 1, 319, 39, 255, 255, 255, 255);
        drawTextMedium(s, tutorialLine1, 3, 2, 255, 255, 255);
        drawTextMedium(s, tutorialLine2, 3, 20, 255, 255, 255);
    } else {
        // The same layout as the top band, 200 pixels lower: text rows 2 and 20 become 202 and
        // 220. A change to one branch needs the same change in the other.
        blendBox(s, 0, 200, 319, 239, palette.black, 150);
        outlineBox(s, 1, 201, 319, 239, 255, 255, 255, 255);
        drawTextMedium(s, tutorialLine1, 3, 202, 255, 255, 255);
        drawTextMedium(s, tutorialLine2, 3, 220, 255, 255, 255);
    }
}

void drawFrame() {
    SDL_Surface* s = assets.screen;
    clearScreen();
    drawBackdrop();
    drawStatusPanel();
    drawShooter();
    drawBoard();
    // Drawn last, because the band is blended over the picture already there.
    if (s) drawBand(s);
}

// False when START ended the page.
bool waitForMessage() {
    // The step comes before the test, so a message is drawn at least once. START is tested before
    // presenting, so the frame that read it is not shown from here.
    do {
        tutorialFrameStep();
        if (skipPage) return false;
        presentFrame();
    } while (!advance);
    return true;
}

// Each page: false when START cut it short.
bool showMessages(const TutorialMessage* messages, int count) {
    // Starts at 1 because the page functions show message 0 themselves, along with the doors. A
    // page of one message passes straight through and returns true.
    for (int i = 1; i < count; ++i) {
        advance = false;
        setLines(messages[i]);
        if (!waitForMessage()) return false;
    }
    return true;
}

void dealBoard() {
    gs.rules = gameDealt(gs.rules, 1, 0);
    freshBoardView();
}

bool controlsPage() {
    closeDoors(MainPage);
    setLines(tutorialPage1[0]);
    dealBoard();
    // Draws the page once before the doors open. START read here leaves with openDoors not called,
    // and the next page begins by closing them anyway.
    tutorialFrameStep();
    if (skipPage) return false;
    openDoors();
    // A press made before the page was up does not pass over its first message.
    advance = false;
    if (!waitForMessage()) return false;
    return showMessages(tutorialPage1, 5);
}

// Pages 2 to 4; only the last one keeps the board of the page before it.
bool laterPage(const TutorialMessage* messages, int count, bool freshBoard) {
    closeDoors(MainPage);
    if (freshBoard) dealBoard();
    setLines(messages[0]);
    advance = false;
    tutorialFrameStep();
    if (skipPage) return false;
    openDoors();
    // Unlike in controlsPage, an A or B read by the step above counts, and the first message is
    // then passed without a wait.
    if (!advance && !waitForMessage()) return false;
    return showMessages(messages, count);
}

bool runPage(int index) {
    switch (index) {
        case 0: return controlsPage();
        case 1: return laterPage(tutorialPage2, 9, true);
        case 2: return laterPage(tutorialPage3, 10, true);
        default: return laterPage(tutorialPage4, 1, false);
    }
}

}  // namespace

// Draws before it reads input, so what a press changes appears in the picture of the next call.
void tutorialFrameStep() {
    drawFrame();

    PlayInput& in = gs.input;
    platform::screenInput = {"tutorial", DirectionButtons | ChoiceButtons};
    SDL_Event e;
    while (platform::pollEvent(&e)) {
        if (e.type == SDL_QUIT) {
            advance = true;
        } else if (e.type == SDL_JOYBUTTONUP) {
            releaseButton(e.jbutton.button);
        } else if (e.type == SDL_JOYBUTTONDOWN && !shooterPressStep(e.jbutton.button)) {
            switch (e.jbutton.button) {
                case BtnStart:
                    // What is still queued belongs to the next page.
                    skipPage = true;
                    return;
                case BtnA:
                case BtnB: advance = true; break;
                case BtnX:
                case BtnY:
                case BtnClick: fireShot(); break;
                case BtnHint: showHint(); break;
                // Assigned, not added, so two presses in one frame still give 2. The step is
                // applied once, after the queue is empty.
                case BtnVolUp: in.volumeStep = 2; break;
                case BtnVolDown: in.volumeStep = -2; break;
                default: break;
            }
        }
    }

    if (in.volumeStep != 0) stepVolume(in.volumeStep);

    shooterMoveStep();
}

void runTutorial() {
    gs.hintsUsed = 0;
    noteRecordsAtStart();
    // Pages follow one another in a loop; START and a page's last message
    // both move on by one.
    for (tutorialPageIndex = 0; tutorialPageIndex < 4; ++tutorialPageIndex) {
        // Without this, START on one page would also end every later page at its first check.
        skipPage = false;
        runPage(tutorialPageIndex);
    }
    skipPage = false;
    tutorialPageIndex = 0;
    tutorialLine1 = tutorialLine2 = "";
    // The board is live, so hints can be asked for during the tutorial. The mark and the count are
    // cleared before the menu comes up.
    gs.hint = HintMark{};
    gs.hintsUsed = 0;
    showMenuPage(MainPage);
}
