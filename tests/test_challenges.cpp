// The challenge table, its goal and failure tests, and the per-shot hooks.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>

#include "app/savefile.h"
#include "engine/gamestate.h"
#include "engine/shot.h"
#include "harness.h"
#include "modes/challenges.h"
#include "modes/modes.h"
#include "modes/results.h"
#include "platform/platform.h"

namespace {

// What these tests work on is global (gs, records, modeHooks, platform::testHooks), so each test
// starts from a reset state and puts the globals back afterwards. The cleanup sits in TearDown
// because googletest runs that even after a failed ASSERT has left the test body early.
struct ChallengeRules : ::testing::Test {
    void SetUp() override {
        resetGameState();
        platform::testHooks = platform::TestHooks{};
        platform::testHooks.active = true;  // shots never sleep
    }
    void TearDown() override {
        platform::testHooks = platform::TestHooks{};
        // HookEndsTheGameInsideTheShot installs a level's hook in this slot. Left there, it would
        // run after a later test's shot in ChallengeMode and could set that game's end code.
        modeHooks.afterShot[ChallengeMode] = doNothing;
        resetGameState();
        records = Records{};
    }
};

// The end code after one frame's tests: failure first, then success.
int judge(int level) {
    GameDef def = challengeGame(level);
    int end = Running;
    // The null tests matter: a level without a failure rule has no failed function, and a per-shot
    // level has no succeeded function, so the latter can only come out as Running here.
    if (def.failed && def.failed()) end = Stopped;
    // Not an else: success overwrites a failure of the same frame. Level 9 with 110 points and 31
    // shots is first Stopped, then Reached.
    if (def.succeeded && def.succeeded()) end = Reached;
    return end;
}

// The expected table is written out in full rather than computed, so a change to a level's goal,
// mode, clock or rules must be made here as well. Rows stand in level order: rows[0] is level 1.
TEST_F(ChallengeRules, TableRows) {
    struct Row {
        const char* goal;
        int mode, clock, particles;
        bool newTrack, failure, perShot;
    } rows[25] = {
        {"Explode 75 Troka", ChallengeMode, NoClock, 100, true, false, false},
        {"Explode 5 Troka of each type", ChallengeMode, NoClock, 100, true, false, false},
        {"Score 100 Points!", ChallengeMode, NoClock, 100, false, false, false},
        {"                Explode 90 Troka                ", ChallengeMode, NoClock, 100, false, false, false},
        {"Explode 10 Troka of each type", ChallengeMode, NoClock, 100, false, false, false},
        {"Explode 100 Troka", ChallengeMode, NoClock, 100, false, false, false},
        {"Survive for 1 minute", RelativeTimer, RelativeClock, 350, false, true, false},
        {"Score 75 points in 1 Minute", FixedTimer, FixedClock, 100, false, true, false},
        {"Get 110 Points in 30 shots", ChallengeMode, NoClock, 100, false, true, false},
        {"Score 27 points on one shot", ChallengeMode, NoClock, 100, false, false, false},
        {"Explode 6 troka in one set", ChallengeMode, NoClock, 100, false, false, true},
        {"Explode 3 sets in one shot", ChallengeMode, NoClock, 100, false, false, true},
        {"Explode 110 Troka", ChallengeMode, NoClock, 100, false, false, false},
        {"Score 100 points in 1 Minute", FixedTimer, FixedClock, 100, false, true, false},
        {"Score 48 points on one shot", ChallengeMode, NoClock, 100, false, false, false},
        {"Explode 4 sets in one shot", ChallengeMode, NoClock, 100, false, false, true},
        {"Survive for 1.5 minutes", RelativeTimer, RelativeClock, 350, false, true, false},
        {"Score 100 points in relative timer", RelativeTimer, RelativeClock, 350, false, true, false},
        {"score 100 Points without missing", NoMiss, NoClock, 100, false, true, false},
        {"Explode 7 troka in one set", ChallengeMode, NoClock, 100, false, false, true},
        {"Score 125 Points without missing", NoMiss, NoClock, 100, false, true, false},
        {"Score 200 Points", ChallengeMode, NoClock, 100, false, false, false},
        {"Explode 130 Troka", ChallengeMode, NoClock, 100, false, false, false},
        {"Score 225 Points!", ChallengeMode, NoClock, 100, false, false, false},
        {"Explode 8 troka in one set", ChallengeMode, NoClock, 100, false, false, true},
    };
    // Level 4's text carries 16 spaces on either side of its words. The length is checked by
    // itself because a lost space is hard to see in the row above.
    EXPECT_EQ(std::strlen(challenges[3].goalText), 16 + 16 + std::strlen("Explode 90 Troka"));
    for (int level = 1; level <= 25; ++level) {
        SCOPED_TRACE(level);
        const Row& row = rows[level - 1];
        const Challenge& c = challenges[level - 1];
        EXPECT_EQ(c.level, level);
        EXPECT_STREQ(c.goalText, row.goal);
        EXPECT_EQ(c.mode, row.mode);
        EXPECT_EQ(c.clock, row.clock);

        EXPECT_EQ(challengeSetup(level).mode, row.mode);
        EXPECT_EQ(challengeSetup(level).level, level);
        GameDef def = challengeGame(level);
        EXPECT_EQ(def.goalText, c.goalText);
        EXPECT_EQ(def.particles, row.particles);
        EXPECT_EQ(def.newTrack, row.newTrack);
        // The starting clock follows from the clock kind: 60 for level 8 (fixed), 20 for level 7
        // (relative), 0 for level 1 (none). Only games with a clock ask for it to be reset after
        // the start.
        int clockStart = row.clock == FixedClock ? 60 : row.clock == RelativeClock ? 20 : 0;
        EXPECT_EQ(def.clockStart, clockStart);
        EXPECT_EQ(def.resetClockAfterStart, clockStart != 0);
        EXPECT_TRUE(def.challenge);
        EXPECT_FALSE(def.multiPlayer);
        EXPECT_EQ(def.failed != nullptr, row.failure);
        // Exactly one way to succeed: every frame, or inside the shot.
        EXPECT_EQ(def.succeeded == nullptr, row.perShot);
        // Together with the line before, this makes hook and succeeded exclude each other: levels
        // 11, 12, 16, 20 and 25 have the hook, the other twenty have the per-frame test.
        EXPECT_EQ(def.hook != nullptr, row.perShot);
        // A won game reports its own level number as the outcome, so level 7 gives 7; any other
        // end gives OutcomeFailed.
        EXPECT_EQ(def.outcomeIfReached, level);
        EXPECT_EQ(def.outcomeOtherwise, OutcomeFailed);
    }
}

// A crafted game state; kinds gives every destroyedByKind element, except
// that the kind `shortKind` (0..5) has one less.
struct State {
    int destroyed = 0;
    int kinds = 0;
    // -1 matches no kind, so by default all six counts are equal.
    int shortKind = -1;
    int score = 0;
    int points = 0;
    int shots = 0;
    int miss = 0;
    // The clock fails a timed level only below zero: 0 still runs, -1 stops. The default is
    // positive so that cases about something else cannot fail by the clock.
    int countdown = 5;
    // Below the 60 and 90 credited seconds that levels 7 and 17 ask for, so the default alone
    // never wins a survival level.
    int credited = 20;
};

// Writes straight into the game state without playing. The total and the counts by kind are set
// independently, so a case can hold a mix no real game would, such as 200 destroyed with only 5 of
// each kind.
void apply(const State& s) {
    gs.rules.stats.destroyedTotal = s.destroyed;
    // With kinds 5 and shortKind 3 the counts become 5 5 5 4 5 5: one kind short, which must keep
    // level 2 running.
    for (int k = 0; k < 6; ++k) gs.rules.stats.destroyedByKind[k] = s.kinds - (k == s.shortKind ? 1 : 0);
    gs.rules.currentPlayer = 1;
    gs.rules.scores[1] = s.score;
    gs.lastShot.points = s.points;
    gs.rules.stats.shotsFired = s.shots;
    gs.rules.missPenalty = s.miss;
    gs.countdown.store(s.countdown);
    gs.creditedTime = s.credited;
}

// Most goals are tested on both sides of their limit, one short and exactly met. Unrelated values
// are often set high, such as 500 points in level 1, to show that they do not count towards the
// goal.
TEST_F(ChallengeRules, GoalAndFailureTestsOfEveryLevel) {
    struct Case {
        int level;
        State state;
        int end;
    } cases[] = {
        {1, {.destroyed = 74, .score = 500}, Running},
        {1, {.destroyed = 75}, Reached},
        {2, {.destroyed = 200, .kinds = 5, .shortKind = 3}, Running},
        {2, {.kinds = 5}, Reached},
        {3, {.score = 99, .points = 300}, Running},
        {3, {.score = 100}, Reached},
        {4, {.destroyed = 89}, Running},
        {4, {.destroyed = 90}, Reached},
        {5, {.kinds = 10, .shortKind = 0}, Running},
        {5, {.kinds = 10, .shortKind = 5}, Running},
        {5, {.kinds = 10}, Reached},
        {6, {.destroyed = 99}, Running},
        {6, {.destroyed = 100}, Reached},
        // Survival counts credited seconds, whatever the score.
        {7, {.score = 500, .credited = 59}, Running},
        {7, {.countdown = 0, .credited = 60}, Reached},
        {7, {.countdown = -1, .credited = 59}, Stopped},
        {8, {.score = 74, .countdown = 0}, Running},
        {8, {.score = 75}, Reached},
        {8, {.score = 74, .countdown = -1}, Stopped},
        // Failure only after the 31st shot; success is tested after it.
        {9, {.score = 109, .shots = 30}, Running},
        {9, {.score = 110, .shots = 30}, Reached},
        {9, {.score = 109, .shots = 31}, Stopped},
        {9, {.score = 110, .shots = 31}, Reached},
        {10, {.score = 500, .points = 26}, Running},
        {10, {.points = 27}, Reached},
        {13, {.destroyed = 109}, Running},
        {13, {.destroyed = 110}, Reached},
        {14, {.score = 99}, Running},
        {14, {.score = 100}, Reached},
        {14, {.score = 99, .countdown = -1}, Stopped},
        {15, {.points = 47}, Running},
        {15, {.points = 48}, Reached},
        {17, {.credited = 89}, Running},
        {17, {.credited = 90}, Reached},
        {17, {.countdown = -3, .credited = 89}, Stopped},
        {18, {.score = 99, .credited = 300}, Running},
        {18, {.score = 100}, Reached},
        {18, {.score = 99, .countdown = -1}, Stopped},
        {19, {.score = 99}, Running},
        {19, {.score = 100}, Reached},
        {19, {.score = 99, .miss = 1}, Stopped},
        {21, {.score = 124}, Running},
        {21, {.score = 125}, Reached},
        {21, {.score = 124, .miss = 1}, Stopped},
        {22, {.score = 199}, Running},
        {22, {.score = 200}, Reached},
        {23, {.destroyed = 129}, Running},
        {23, {.destroyed = 130}, Reached},
        {24, {.score = 224}, Running},
        {24, {.score = 225}, Reached},
        // Per-shot levels never end from a frame.
        {11, {.destroyed = 500, .score = 500, .points = 500}, Running},
        {12, {.destroyed = 500, .score = 500, .points = 500}, Running},
        {16, {.destroyed = 500, .score = 500, .points = 500}, Running},
        {20, {.destroyed = 500, .score = 500, .points = 500}, Running},
        {25, {.destroyed = 500, .score = 500, .points = 500}, Running},
    };
    for (const Case& c : cases) {
        // apply() sets only the fields State knows; the reset keeps anything else from carrying
        // over between cases.
        resetGameState();
        apply(c.state);
        // The case number is the zero-based index in the whole table, not within the level.
        EXPECT_EQ(judge(c.level), c.end) << "level " << c.level << " case " << (&c - cases);
    }
}

// Players 0 and 2 are far past level 3's 100 points, yet only the element that currentPlayer
// selects may count.
TEST_F(ChallengeRules, ScoreIsTheCurrentPlayersElement) {
    gs.rules.currentPlayer = 1;
    gs.rules.scores[0] = 500;
    gs.rules.scores[2] = 500;
    EXPECT_EQ(judge(3), Running);
    gs.rules.scores[1] = 100;
    EXPECT_EQ(judge(3), Reached);
}

// Calls the hooks directly on made-up shot results. Levels 11, 20 and 25 look for one set of 6, 7
// or 8 bloks, wherever it stands in the list; sizes are not added up, so 5 and 5 do not pass level
// 11. Levels 12 and 16 count sets instead, and more than needed also passes: five sets win level
// 16.
TEST_F(ChallengeRules, PerShotHooks) {
    struct Case {
        int level;
        std::initializer_list<int> sizes;
        bool reached;
    } cases[] = {
        {11, {}, false},
        {11, {5, 5}, false},
        {11, {3, 6}, true},
        {20, {3, 6}, false},
        {20, {7}, true},
        {25, {7, 7, 7}, false},
        {25, {3, 3, 8}, true},
        {12, {}, false},
        {12, {3, 3}, false},
        {12, {3, 3, 3}, true},
        {16, {3, 3, 3}, false},
        {16, {3, 3, 3, 3}, true},
        {16, {3, 3, 3, 3, 3}, true},
    };
    for (const Case& c : cases) {
        resetGameState();
        int i = 0;
        for (int size : c.sizes) gs.lastShot.setSizes[i++] = size;
        gs.lastShot.setCount = i;
        // The hook returns nothing to the test; its verdict is the end code it leaves in gs, which
        // stays Running when the goal is missed.
        challengeGame(c.level).hook();
        EXPECT_EQ(gs.endCode, c.reached ? Reached : Running)
            << "level " << c.level << " case " << (&c - cases);
    }
}

// Everything empty but column 9; bloks at rows 0..4 of column 0 when wanted.
void emptyBoardWithBlok() {
    gs.rules.board = BoardKinds{};
    for (int c = 0; c < BoardSize; ++c)
        for (int r = 0; r < BoardSize; ++r) {
            // Position and target are both the cell's home, so no cell has a distance left to
            // travel when the shot begins.
            gs.board[c][r].x = gs.board[c][r].targetX = cellHome(c);
            gs.board[c][r].y = gs.board[c][r].targetY = cellHome(r);
        }
    gs.rules.board.kind[9][9] = 2;
    // kindCounts must agree with the cells of the board, so the counts are rebuilt for the single
    // blok of kind 2 at column 9, row 9.
    for (int& k : gs.rules.kindCounts) k = 0;
    gs.rules.kindCounts[2] = 1;
}

harness::RunEnd shootOnce() {
    harness::RunEnd end = harness::run([](uint64_t) {}, 3000, [] { fireShot(); });
    // testHooks is global and a test may shoot several times, so no frame callback is left
    // installed between runs.
    platform::testHooks.onFrame = nullptr;
    return end;
}

TEST_F(ChallengeRules, ShotsIntoEmptyLinesCountForLevels9And19) {
    emptyBoardWithBlok();
    gs.shooter.side = Top;
    gs.shooter.position = 1;  // column 0, empty
    gs.rules.loaded = 1;
    gs.rules.next = 3;

    // Level 19: the first miss fails, even one that meets no blok.
    gs.mode = NoMiss;
    // Exactly the goal of level 19, so after the miss both of its tests hold and the order inside
    // judge() decides. With 99 only the failure remains.
    gs.rules.scores[1] = 100;
    ASSERT_EQ(shootOnce(), harness::Finished);
    EXPECT_EQ(gs.rules.missPenalty, 1);
    EXPECT_EQ(judge(19), Reached);  // a frame that meets both ends reached
    gs.rules.scores[1] = 99;
    EXPECT_EQ(judge(19), Stopped);

    // Level 9: the 31st shot counts even when it meets nothing.
    gs.mode = ChallengeMode;
    // Cleared so that the next shot is a first miss again, the one that costs no points; the score
    // check below relies on it.
    gs.rules.missPenalty = 0;
    gs.rules.stats.shotsFired = 30;
    gs.rules.scores[1] = 110;
    EXPECT_EQ(judge(9), Reached);
    ASSERT_EQ(shootOnce(), harness::Finished);
    EXPECT_EQ(gs.rules.stats.shotsFired, 31);
    EXPECT_EQ(gs.rules.scores[1], 110);  // the first miss costs nothing
    EXPECT_EQ(judge(9), Reached);
    // One point short, with 31 shots fired, leaves only the failure. At 30 shots the same score
    // would still be running.
    gs.rules.scores[1] = 109;
    EXPECT_EQ(judge(9), Stopped);
}

// Here the hook is reached through fireShot() instead of being called by the test. One set of six
// wins level 11, but is one blok short for level 20 and two sets short for level 12.
TEST_F(ChallengeRules, HookEndsTheGameInsideTheShot) {
    struct Case {
        int level;
        int end;
    } cases[] = {{11, Reached}, {20, Running}, {12, Running}};
    for (const Case& c : cases) {
        resetGameState();
        emptyBoardWithBlok();
        // Column 0 gets 1 1 1 1 1 2 3 2 3 and the shot's 1 on top: a set of six.
        const int column[] = {1, 1, 1, 1, 1, 2, 3, 2, 3};
        // Row 9 of the column stays empty, which leaves room for the shot's blok. The 2s and 3s
        // alternate so that they form no set of their own.
        for (int r = 0; r < 9; ++r) gs.rules.board.kind[0][r] = column[r];
        gs.rules.kindCounts[1] = 5;
        // Added, not assigned: the blok in the corner is of kind 2 as well, which makes three.
        gs.rules.kindCounts[2] += 2;
        gs.rules.kindCounts[3] = 2;
        gs.mode = ChallengeMode;
        // The slot belongs to the mode, so gs.mode has to be ChallengeMode for the shot to find
        // this hook.
        modeHooks.afterShot[ChallengeMode] = challengeGame(c.level).hook;
        gs.shooter.side = Top;
        gs.shooter.position = 1;
        gs.rules.loaded = 1;
        gs.rules.next = 2;
        ASSERT_EQ(shootOnce(), harness::Finished);
        ASSERT_EQ(gs.lastShot.setCount, 1) << c.level;
        EXPECT_EQ(gs.lastShot.setSizes[0], 6);
        EXPECT_EQ(gs.endCode, c.end) << c.level;
    }
}

// The levels form rows of five: up and down are 5 away, left and right 1, and 0 means no
// neighbour. Level 13 has 8, 14, 18 and 12 around it. Rows do not wrap: right of 5 is 0, not 6,
// and left of 16 is 0, not 15.
TEST_F(ChallengeRules, NeighboursInUnlockOrder) {
    struct Case {
        int level;
        int up, right, down, left;
    } cases[] = {
        {1, 0, 2, 6, 0},   {5, 0, 0, 10, 4},   {13, 8, 14, 18, 12}, {21, 16, 22, 0, 0},
        {25, 20, 0, 0, 24}, {10, 5, 0, 15, 9}, {16, 11, 17, 21, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(levelNeighbour(c.level, 0), c.up) << c.level;
        EXPECT_EQ(levelNeighbour(c.level, 1), c.right) << c.level;
        EXPECT_EQ(levelNeighbour(c.level, 2), c.down) << c.level;
        EXPECT_EQ(levelNeighbour(c.level, 3), c.left) << c.level;
    }
    // Plain arithmetic would give a level here: 1 to the right of 0, or 21 above 26. Levels
    // outside 1 to 25 must have no neighbours.
    for (int bad : {0, 26, -1}) EXPECT_EQ(levelNeighbour(bad, 0) + levelNeighbour(bad, 1), 0);
    // Directions run from 0 to 3, so 4 yields no neighbour even for a level in the middle.
    EXPECT_EQ(levelNeighbour(13, 4), 0);
}

}  // namespace
