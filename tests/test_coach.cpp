// The coach's answers on crafted boards, the skills' strength, and the hint,
// a computer seat and the demo in the real game.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/savefile.h"
#include "boards.h"
#include "app/settings.h"
#include "app/startup.h"
#include "core/coach.h"
#include "engine/gamestate.h"
#include "core/selfplay.h"
#include "harness.h"
#include "modes/modes.h"
#include "modes/results.h"
#include "platform/platform.h"
#include "scenario.h"
#include "ui/menuloop.h"
#include "ui/pages.h"

namespace {

// Test boards spell out just the rows they need: a digit is a blok kind, a dot a gap, and no rows
// at all give an empty board.
BoardKinds board(const Rows& rows) { return boardFromRows(rows); }

// Pins down how the coach ranks shots: more points win, equal points go to the place fewest moves
// away, and when nothing scores it stays put and reports the miss penalty as a negative change, so
// a penalty of 2 gives -2 in 0 steps.
TEST(Coach, BestShotOnKnownBoards) {
    // Column 0 and column 9 each make a set of three when shot from the top.
    const std::vector<std::string> twin = {"1........1", "1........1", "", "2........2"};
    struct Case {
        const char* name;
        std::vector<std::string> rows;
        BlokType loaded;
        int missPenalty;
        ShotPlace from;
        ShotPlace best;
        int scoreChange, steps;
    } cases[] = {
        {"one place scores", {"11.2"}, 1, 0, {Top, 1}, {Left, 1}, 3, 1},
        {"equal shots: the nearer one", twin, 1, 0, {Top, 8}, {Top, 10}, 3, 2},
        {"equal shots: the nearer one, other way", twin, 1, 0, {Top, 2}, {Top, 1}, 3, 1},
        {"empty board: stay and miss", {}, 3, 2, {Top, 5}, {Top, 5}, -2, 0},
        {"nothing scores, from a corner", {"12", "21"}, 3, 0, {Left, 10}, {Left, 10}, 0, 0},
        {"the bigger set wins over the nearer", {"11.2", "", "", "", "", "", "", "", "", "2.2222.2"},
         2, 0, {Left, 1}, {Left, 10}, 9, 3},
    };
    for (const Case& c : cases) {
        ShotChoice s = bestShot(board(c.rows), c.loaded, c.missPenalty, c.from);
        EXPECT_EQ(s.place.side, c.best.side) << c.name;
        EXPECT_EQ(s.place.position, c.best.position) << c.name;
        EXPECT_EQ(s.scoreChange, c.scoreChange) << c.name;
        EXPECT_EQ(s.steps, c.steps) << c.name;
    }
}

// Steps count shooter moves, not distance along the edge. Going from Top 1 to Top 10 takes 3
// moves, not 9: round the corner to Left 1, across the board to Right 1, then up to Top 10.
TEST(Coach, WalksFollowTheShootersMoves) {
    struct Case {
        ShotPlace from, to;
        int steps;
        WalkStep first;
    } cases[] = {
        {{Top, 1}, {Top, 1}, 0, StepNone},   {{Top, 1}, {Left, 1}, 1, StepLeft},
        {{Top, 4}, {Bottom, 4}, 1, StepDown}, {{Top, 10}, {Right, 1}, 1, StepRight},
        {{Left, 10}, {Bottom, 1}, 1, StepDown}, {{Top, 1}, {Top, 10}, 3, StepLeft},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(shooterSteps(c.from, c.to), c.steps);
        EXPECT_EQ(firstStep(c.from, c.to), c.first);
    }
    // Every place reaches every other, and a walk of first steps gets there.
    for (int a = 0; a < ShotPlaces; ++a)
        for (int b = 0; b < ShotPlaces; ++b) {
            // A place number packs side and position, ten places to a side: 27 is side value 2,
            // position 8. Positions count from 1, hence the added one.
            ShotPlace p{(ShooterSide)(a / 10), a % 10 + 1}, to{(ShooterSide)(b / 10), b % 10 + 1};
            int n = shooterSteps(p, to);
            ASSERT_GE(n, 0);
            for (int i = 0; i < n; ++i) {
                WalkStep s = firstStep(p, to);
                // moveShooter changes p in place, so the next firstStep is asked from the new
                // place, just as a computer seat would walk it.
                moveShooter(p.side, p.position, s == StepUp, s == StepDown, s == StepLeft, s == StepRight);
            }
            // Landing here after exactly n moves ties the two functions together: a count that is
            // too low, or a first step that leads astray, leaves p somewhere else.
            ASSERT_TRUE(p.side == to.side && p.position == to.position) << a << " to " << b;
        }
}

TEST(Coach, HardBeatsEasyMostOfTheTime) {
    int wins = 0;
    for (int g = 0; g < 40; ++g) {
        // Odd games swap the seats, so each skill goes into seat 0 twenty times and neither gains
        // from its seat.
        bool swap = g % 2 == 1;
        Skill seats[2] = {swap ? Easy : Hard, swap ? Hard : Easy};
        MatchResult m = playMatch(seats, 2, 20, 5000u + (uint32_t)g);
        // The winner is a seat index from 0, so Hard's win is 0 in even games and 1 in odd ones.
        // Anything else counts against Hard.
        wins += m.winner == (swap ? 1 : 0);
    }
    EXPECT_GE(wins, 30);
}

// ---- In the real game ----

struct CoachGame : ScenarioTest {
    // A game counts as running once its start time equals the test clock. This would stop holding
    // if that clock moved on after the start.
    static bool playing() { return gs.startSeconds == platform::testHooks.seconds; }
};


// Yellow pixels of the frame round the hinted place.
int hintFramePixels() {
    // Pixel offset of the place along its side: position 1 gives 40 and position 10 gives 184.
    int along = 16 * gs.hint.position + 24;
    int x = 0, y = 0;
    switch (gs.hint.side) {
        case Top: x = along, y = 5; break;
        case Right: x = 219, y = along; break;
        case Bottom: x = along, y = 219; break;
        case Left: x = 5, y = along; break;
    }
    int yellow = 0;
    Uint32 c = harness::rgb(255, 255, 0);
    // Samples the row above and the column left of the 16-pixel place, 18 pixels each. The shared
    // corner is counted twice, so a full frame gives 36.
    for (int i = -1; i <= 16; ++i) {
        yellow += harness::pixel(x + i, y - 1) == c;
        yellow += harness::pixel(x - 1, y + i) == c;
    }
    return yellow;
}

// The callback runs as a small state machine, each phase waiting for the game to show the effect
// of the last tap before it sends the next.
TEST_F(CoachGame, HintFromThePausePageMarksTheShotAndKeepsTheRecords) {
    int phase = 0;
    Records before;
    int hinted = 0, marked = 0;
    harness::RunEnd end = harness::run(
        [&](uint64_t) {
            if (phase == 0 && playing()) {
                // Cleared records make the check strict: any points at all would beat a high score
                // of zero.
                records = Records{};
                before = records;
                harness::tap(BtnStart);
                phase = 1;
            } else if (phase == 1 && menus.page == PausePage && menuLoopDepth == 1) {
                menus.item = 4;  // "Show Hint"
                harness::tap(BtnA);
                phase = 2;
            } else if (phase == 2 && menuLoopDepth == 0 && gs.hint.shown) {
                EXPECT_EQ(gs.hintsUsed, 1);
                // Copied now because the hint is gone once the shot has landed.
                hinted = gs.hint.points;
                marked = hintFramePixels();
                // Stand where the coach says and fire.
                gs.shooter.side = gs.hint.side;
                // Setting the place directly skips the walk, so the shot tests the promised points
                // and not the route.
                gs.shooter.position = gs.hint.position;
                harness::tap(BtnA);
                phase = 3;
            } else if (phase == 3 && gs.rules.stats.shotsFired == 1 && gs.shooter.ready) {
                EXPECT_FALSE(gs.hint.shown);
                EXPECT_EQ(gs.rules.scores[1], hinted);
                harness::tap(BtnHint);  // the desktop's key asks again
                phase = 4;
            } else if (phase == 4 && gs.hint.shown) {
                EXPECT_EQ(gs.hintsUsed, 2);
                harness::quitEvent();  // the handheld's quit ends the game on its results
                phase = 5;
            } else if (phase == 5 && lastResultOutcome == OutcomeStatistics) {
                harness::tap(BtnA);
                phase = 6;
            }
        },
        4000, harness::freePlayEntry);
    EXPECT_EQ(end, harness::Finished);
    // The checks inside the callback run only if their phase is reached, so this also proves that
    // none was skipped.
    EXPECT_EQ(phase, 6);
    EXPECT_GT(hinted, 0) << "a fresh board always has a scoring shot in these seeds";
    // Allows up to 6 of the 36 samples to be covered by something else.
    EXPECT_GE(marked, 30);
    // Points were scored, yet no record moved, in memory or in the file.
    EXPECT_EQ(records.overallHighScore, before.overallHighScore);
    EXPECT_EQ(records.bestShotScore, before.bestShotScore);
    EXPECT_EQ(records.mostBloksInShot, before.mostBloksInShot);
    EXPECT_EQ(harness::readSaveLines().at(0), "0");
}

TEST_F(CoachGame, HintAfterARecordPutsItBack) {
    resetGameState();
    records = Records{};
    records.overallHighScore = 5;
    // The snapshot has to fall between the two assignments: it keeps 5, and showHint then drops
    // the later 40 in favour of it.
    noteRecordsAtStart();
    records.overallHighScore = 40;  // raised earlier in this game
    showHint();
    EXPECT_EQ(records.overallHighScore, 5);
    EXPECT_FALSE(recordsOpen());
    // Records and game state are globals, so both are put back for whichever test runs next.
    records = Records{};
    resetGameState();
}

void computerSeatEntry() {
    startUp();
    // Two players, four turns, seat 2 a computer.
    playMenuGame(multiPlayerSetup(2, 4, 1, Hard));
    harness::finish();
}

TEST_F(CoachGame, ComputerSeatPlaysItsTurnsToTheResults) {
    // waitFor holds the shot count at the last human tap. It starts at -1 so that the first shot,
    // at count 0, is not held back.
    int phase = 0, humanShots = 0, computerShotFrames = 0, biggestJump = 0, waitFor = -1;
    ShotPlace last{Top, 1};
    std::string line;
    harness::RunEnd end = harness::run(
        [&](uint64_t) {
            if (lastResultOutcome == OutcomeMultiPlayer) {
                harness::tap(BtnA);
                phase = 2;
                return;
            }
            if (!playing()) return;
            // What the results panel will name.
            char buf[64];
            computersLine(buf, sizeof buf);
            // Refreshed on each playing frame and kept, because the computer seats are cleared by
            // the time the checks after the run read it.
            line = buf;
            ShotPlace now{gs.shooter.side, gs.shooter.position};
            if (phase == 0) {
                harness::tap(BtnA);  // past "Player N goes first"
                phase = 1;
            } else if (gs.rules.currentPlayer == 2) {
                // A shooter that is not ready has a shot under way. Its place is compared with the
                // previous frame's only when it is ready.
                if (!gs.shooter.ready) ++computerShotFrames;
                // Seen frame by frame, the computer's shooter never jumps.
                else if (shooterSteps(last, now) > biggestJump) biggestJump = shooterSteps(last, now);
            } else if (gs.shooter.ready && gs.rules.stats.shotsFired != waitFor) {
                // Without this the tap would repeat on each frame until the shot was counted.
                waitFor = gs.rules.stats.shotsFired;
                harness::tap(BtnA);
                ++humanShots;
            }
            last = now;
        },
        20000, computerSeatEntry);
    EXPECT_EQ(end, harness::Finished);
    EXPECT_EQ(phase, 2);
    EXPECT_EQ(line, "Computer: 2P (Hard)");
    EXPECT_GE(gs.rules.stats.shotsFired, 4);
    EXPECT_GE(humanShots, 1);
    // Shows that the computer really fired, as the jump check below would also pass if it had
    // never had a turn.
    EXPECT_GT(computerShotFrames, 0);
    EXPECT_LE(biggestJump, 1);
    EXPECT_EQ(gs.computerSeats, 0);  // back to people only after the game
}

void menuOnlyEntry() {
    startUp();
    runMenuLoop();
    harness::finish();
}

// Notes the saved state at the main page, lets the demo start by itself and fire twice, then
// leaves it with B and compares.
TEST_F(CoachGame, DemoStartsWhenIdleAndAnyButtonLeavesIt) {
    int phase = 0;
    uint64_t startedAt = 0;
    int writesBefore = -1, volumeBefore = -1;
    Records recordsBefore;
    harness::RunEnd end = harness::run(
        [&](uint64_t frame) {
            if (phase == 0 && menuLoopDepth == 1 && menus.page == MainPage) {
                // Taken before the idle wait, so a save made on entering or leaving the demo would
                // show up as a changed count.
                writesBefore = saveWriteCount;
                recordsBefore = records;
                volumeBefore = settings.volume;
                phase = 1;
            } else if (phase == 1 && gs.demo) {
                startedAt = frame;
                EXPECT_EQ(gs.mode, MultiPlayer);
                EXPECT_EQ(gs.computerSeats, 2);
                EXPECT_EQ(settings.volume, volumeBefore / 3);  // the music lower
                phase = 2;
            } else if (phase == 2 && gs.rules.stats.shotsFired >= 2 && gs.shooter.ready) {
                harness::tap(BtnB);
                phase = 3;
            } else if (phase == 3 && !gs.demo && menuLoopDepth == 1 && menus.page == MainPage) {
                phase = 4;
                // The menu loop would go on waiting for input, so the callback ends the run
                // itself.
                harness::finish();
            }
        },
        8000, menuOnlyEntry);
    EXPECT_EQ(end, harness::Finished);
    // Fatal, since the comparisons below mean nothing unless the demo both started and ended.
    ASSERT_EQ(phase, 4);
    // Frames are counted from the start of the run, so this catches a demo that cuts in before the
    // full idle time.
    EXPECT_GE(startedAt, (uint64_t)DemoIdleFrames);
    EXPECT_EQ(saveWriteCount, writesBefore);
    EXPECT_EQ(settings.volume, volumeBefore);
    EXPECT_EQ(records.overallHighScore, recordsBefore.overallHighScore);
    EXPECT_EQ(records.bestShotScore, recordsBefore.bestShotScore);
    EXPECT_EQ(gs.mode, FreePlay);
    EXPECT_EQ(gs.computerSeats, 0);
}

}  // namespace
