/*
 * Holds the table of challenge levels, turns a row of it into the game that runGame plays, and
 * runs the grid page the levels are picked from. A goal is either a test in the row's failed and
 * succeeded pointers or a per-shot hook that sets gs.endCode. The grid turns button presses into
 * cursor moves and starts the level under the cursor through playLevel. That reports gameAbandoned
 * back, and whoever called it clears the flag, so that it does not outlive the level it was raised
 * in.
 */
#include "modes/challenges.h"

#include <SDL.h>

#include "app/assets.h"
#include "app/replayfile.h"
#include "app/controls.h"
#include "app/settings.h"
#include "modes/modes.h"
#include "modes/results.h"
#include "modes/watch.h"
#include "platform/platform.h"
#include "ui/draw.h"
#include "ui/pagekit.h"
#include "ui/pages.h"

namespace {

int score() { return gs.rules.scores[gs.rules.currentPlayer]; }

bool eachKindAtLeast(int n) {
    for (int k = 0; k < 6; ++k)
        if (gs.rules.stats.destroyedByKind[k] < n) return false;
    return true;
}

// Looks at the last shot alone. The count is capped at 11 because setSizes has 11 places.
bool someSetAtLeast(int n) {
    int sets = gs.lastShot.setCount;
    if (sets > 11) sets = 11;
    for (int i = 0; i < sets; ++i)
        if (gs.lastShot.setSizes[i] >= n) return true;
    return false;
}

// The goal's number is a template argument, so each instance takes no parameters and fits the
// plain function pointers of Challenge.
template <int N> bool destroyedAtLeast() { return gs.rules.stats.destroyedTotal >= N; }
template <int N> bool eachKind() { return eachKindAtLeast(N); }
template <int N> bool scoreAtLeast() { return score() >= N; }
// Points are sets x sum(2 x size - 3), so three sets of 3 make 3 x 9 = 27 and four sets of 3 make
// 4 x 12 = 48, the goals of levels 10 and 15.
template <int N> bool pointsAtLeast() { return gs.lastShot.points >= N; }
template <int N> bool creditedAtLeast() { return gs.creditedTime >= N; }

// The 31st shot may still reach the goal: success is tested after this.
bool shotsUsedUp() { return gs.rules.stats.shotsFired > 30; }

// As an after-shot hook this runs at the end of resolveShot, when gs.lastShot already holds the
// shot. A shot across an empty line never gets there, so it cannot end the game on an older shot's
// sets.
template <int N> void setSizeHook() {
    if (someSetAtLeast(N)) gs.endCode = Reached;
}
template <int N> void setsPerShotHook() {
    if (gs.lastShot.setCount >= N) gs.endCode = Reached;
}

// The picture the doors open on after a level: the grid, cursor on level 1.
void gridAfterLevel() { drawChallengeGrid(1); }

}  // namespace

// level, goal, mode, clock, particles, new track, failed, succeeded, hook
const Challenge challenges[25] = {
    {1, "Explode 75 Troka", ChallengeMode, NoClock, 100, true, nullptr, destroyedAtLeast<75>, nullptr},
    {2, "Explode 5 Troka of each type", ChallengeMode, NoClock, 100, true, nullptr, eachKind<5>, nullptr},
    {3, "Score 100 Points!", ChallengeMode, NoClock, 100, false, nullptr, scoreAtLeast<100>, nullptr},
    {4, "                Explode 90 Troka                ", ChallengeMode, NoClock, 100, false,
     nullptr, destroyedAtLeast<90>, nullptr},
    {5, "Explode 10 Troka of each type", ChallengeMode, NoClock, 100, false, nullptr, eachKind<10>,
     nullptr},
    {6, "Explode 100 Troka", ChallengeMode, NoClock, 100, false, nullptr, destroyedAtLeast<100>, nullptr},
    {7, "Survive for 1 minute", RelativeTimer, RelativeClock, 350, false, outOfTime,
     creditedAtLeast<60>, nullptr},
    {8, "Score 75 points in 1 Minute", FixedTimer, FixedClock, 100, false, outOfTime,
     scoreAtLeast<75>, nullptr},
    {9, "Get 110 Points in 30 shots", ChallengeMode, NoClock, 100, false, shotsUsedUp,
     scoreAtLeast<110>, nullptr},
    {10, "Score 27 points on one shot", ChallengeMode, NoClock, 100, false, nullptr,
     pointsAtLeast<27>, nullptr},
    {11, "Explode 6 troka in one set", ChallengeMode, NoClock, 100, false, nullptr, nullptr,
     setSizeHook<6>},
    {12, "Explode 3 sets in one shot", ChallengeMode, NoClock, 100, false, nullptr, nullptr,
     setsPerShotHook<3>},
    {13, "Explode 110 Troka", ChallengeMode, NoClock, 100, false, nullptr, destroyedAtLeast<110>, nullptr},
    {14, "Score 100 points in 1 Minute", FixedTimer, FixedClock, 100, false, outOfTime,
     scoreAtLeast<100>, nullptr},
    {15, "Score 48 points on one shot", ChallengeMode, NoClock, 100, false, nullptr,
     pointsAtLeast<48>, nullptr},
    {16, "Explode 4 sets in one shot", ChallengeMode, NoClock, 100, false, nullptr, nullptr,
     setsPerShotHook<4>},
    {17, "Survive for 1.5 minutes", RelativeTimer, RelativeClock, 350, false, outOfTime,
     creditedAtLeast<90>, nullptr},
    {18, "Score 100 points in relative timer", RelativeTimer, RelativeClock, 350, false, outOfTime,
     scoreAtLeast<100>, nullptr},
    {19, "score 100 Points without missing", NoMiss, NoClock, 100, false, missed, scoreAtLeast<100>,
     nullptr},
    {20, "Explode 7 troka in one set", ChallengeMode, NoClock, 100, false, nullptr, nullptr,
     setSizeHook<7>},
    {21, "Score 125 Points without missing", NoMiss, NoClock, 100, false, missed, scoreAtLeast<125>,
     nullptr},
    {22, "Score 200 Points", ChallengeMode, NoClock, 100, false, nullptr, scoreAtLeast<200>, nullptr},
    {23, "Explode 130 Troka", ChallengeMode, NoClock, 100, false, nullptr, destroyedAtLeast<130>, nullptr},
    {24, "Score 225 Points!", ChallengeMode, NoClock, 100, false, nullptr, scoreAtLeast<225>, nullptr},
    {25, "Explode 8 troka in one set", ChallengeMode, NoClock, 100, false, nullptr, nullptr,
     setSizeHook<8>},
};

// The level counts from 1 and indexes the table unchecked, so callers must keep it within 1..25.
GameDef challengeGame(int level) {
    const Challenge& c = challenges[level - 1];
    GameDef def = {};
    def.goalText = c.goalText;
    def.particles = c.particles;
    def.newTrack = c.newTrack;
    // Seconds on the clock at the start: 60 matches the "in 1 Minute" goals of the fixed clock,
    // while the relative clock begins at 20.
    def.clockStart = c.clock == FixedClock ? 60 : c.clock == RelativeClock ? 20 : 0;
    def.resetClockAfterStart = c.clock != NoClock;
    def.challenge = true;
    def.multiPlayer = false;
    def.hook = c.hook;
    def.failed = c.failed;
    def.succeeded = c.succeeded;
    // The outcome of a reached goal is the level number itself, so level 12 gives 12; otherwise it
    // is OutcomeFailed.
    def.outcomeIfReached = level;
    def.outcomeOtherwise = OutcomeFailed;
    def.endScreen = gridAfterLevel;
    return def;
}

GameSetup challengeSetup(int level) {
    GameSetup setup = menuSetup(challenges[level - 1].mode);
    setup.level = level;
    return setup;
}

// A level above 0 marks a challenge; otherwise the mode picks a menu game. The result of menuGame
// is dereferenced, so the mode must be one that has a game.
GameDef gameForReplay(const ReplayHeader& h) { return h.level > 0 ? challengeGame(h.level) : *menuGame(h.mode); }

namespace {

// Plays a level; true when the player abandoned it from the pause page (the
// main page is then already showing and current).
bool playLevel(int level) {
    // Keeps the table index in range; such a level plays nothing and counts as not abandoned.
    if (level < 1 || level > 25) return false;
    runGame(challengeSetup(level), challengeGame(level));
    // SELECT in the goal dialog: the level's best game, then the dialog again.
    while (goalWatchLevel) {
        // Cleared before the level runs again, so that the loop goes round only if SELECT is
        // pressed anew in the next dialog.
        goalWatchLevel = 0;
        Replay best;
        char why[160];
        // When the best game cannot be read, nothing is shown and the level's dialog simply comes
        // up again.
        if (readReplayFile(levelReplayPath(level).c_str(), &best, why, sizeof why))
            watchReplay(best, gameForReplay(best.header));
        runGame(challengeSetup(level), challengeGame(level));
    }
    return gameAbandoned;
}

enum GridLeave { Stay = 0, LeaveGrid = 1, QuitGrid = 2 };

// Good for single steps on a 5 x 5 grid: -1 becomes 4 and 5 becomes 0.
int wrap(int i) { return i < 0 ? 4 : i > 4 ? 0 : i; }

// Row and column wrap separately: right from level 5 goes to level 1, not 6. Left wins over right
// and up over down when both are given.
void moveCursor(int& row, int& column, bool up, bool down, bool left, bool right) {
    if (left)
        column = wrap(column - 1);
    else if (right)
        column = wrap(column + 1);
    if (up)
        row = wrap(row - 1);
    else if (down)
        row = wrap(row + 1);
}

}  // namespace

void startChallenge(int level) {
    // Outside the grid nothing unwinds further; the menu loop already shows
    // the main page.
    if (playLevel(level)) gameAbandoned = false;
}

// Draws the whole grid afresh, five levels to a row and 45 pixels apart. Level 7 has r = 1 and c =
// 1, so its box runs from 95,55 to 135,95. A selectedLevel outside 1..25 draws no cursor.
void drawChallengeGrid(int selectedLevel) {
    SDL_Surface* s = assets.screen;
    if (!s) return;
    clearScreen();
    drawBackdrop();
    for (int level = 1; level <= 25; ++level) {
        int r = (level - 1) / 5;
        int c = (level - 1) % 5;
        int x1 = 50 + 45 * c, y1 = 10 + 45 * r;
        int x2 = 90 + 45 * c, y2 = 50 + 45 * r;
        if (level == selectedLevel) outlineBox(s, x1, y1, x2, y2, 255, 255, 255, 255);
        int32_t state = challengeProgress[level - 1];
        // Completed levels are tinted green and locked ones red; any other state keeps the bare
        // backdrop.
        if (state == Completed)
            blendBox(s, (Sint16)x1, (Sint16)y1, (Sint16)x2, (Sint16)y2, palette.green, 150);
        else if (state == Locked)
            blendBox(s, (Sint16)x1, (Sint16)y1, (Sint16)x2, (Sint16)y2, palette.red, 150);
        // Numbers of two digits start 4 pixels further left, to sit in the middle of the box.
        drawNumberLarge(s, level, (level <= 9 ? 65 : 61) + 45 * c, 20 + 45 * r, 255, 255, 255);
        // Comes after the tint so that it stays on top, and lies 2 pixels inside the box, clear of
        // the cursor's outline.
        outlineBox(s, 52 + 45 * c, 12 + 45 * r, 88 + 45 * c, 48 + 45 * r, 255, 255, 255, 200);
    }
}

void runChallengeGrid() {
    menus.item = 0;
    closeDoors(ChallengeNumberPage);
    // Drawn between closing and opening the doors so that they open on the grid; level 1 agrees
    // with row 0, column 0 below.
    drawChallengeGrid(1);
    openDoors();

    int row = 0, column = 0;
    PageReader reader;
    reader.playVolume = true;
    reader.tracks = false;
    int leave = Stay;
    while (leave == Stay) {
        drawChallengeGrid(row * 5 + column + 1);
        presentFrame();

        // A locked level ignores the choice.
        ButtonSet choose = buttonBit(BtnA) | buttonBit(BtnB) | buttonBit(BtnClick);
        // Worked out again every frame, since the cursor may have moved or a level played since
        // the last one.
        bool locked = challengeProgress[row * 5 + column] == Locked;
        // The keys keep their play meaning here: Escape and Enter are not the menus'.
        pageFrame(reader, "challenge grid", (DirectionButtons | ChoiceButtons) & ~(locked ? choose : 0), false);
        PagePress press;
        // Several presses can arrive in one frame; the rest are left alone once one of them leaves
        // the grid.
        while (leave == Stay && nextPress(reader, &press)) {
            switch (press.act) {
                case PageUp: moveCursor(row, column, true, false, false, false); break;
                case PageDown: moveCursor(row, column, false, true, false, false); break;
                case PageLeft: moveCursor(row, column, false, false, true, false); break;
                case PageRight: moveCursor(row, column, false, false, false, true); break;
                case PageQuit: leave = QuitGrid; break;
                case PageBack:
                case PageChoose:
                    // B chooses, as on the menu pages.
                    if (press.act == PageBack && press.button != BtnB) {
                        leave = LeaveGrid;
                        break;
                    }
                    // Tested again here because an earlier press of the same frame may have moved
                    // the cursor since locked was set.
                    if (challengeProgress[row * 5 + column] != Locked) {
                        if (playLevel(row * 5 + column + 1)) {
                            // The main page is already current, so the flag is cleared and the
                            // grid returns at once, without choosing a page below.
                            gameAbandoned = false;
                            return;
                        }
                        // Directions let go during the level never reached
                        // the grid: forget them, or the cursor runs on.
                        forgetHeld(reader);
                    }
                    setBackdropFullScreen();
                    break;
                default: break;
            }
        }
    }

    // Going back names the page to show; quitting returns without touching the menu page.
    if (leave == LeaveGrid) showMenuPage(SinglePlayerPage);
}
