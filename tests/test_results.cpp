/*
 * Checks the rules behind the results panel by direct calls, then the panel itself by running it
 * under the harness. The rule tests lock the grid, call one function and compare its answer with a
 * table. The screen tests put a case into two static fields, which the entry function reads after
 * start-up; a callback then samples pixels by frame number and taps the button that leaves the
 * panel. Both halves work on the game's globals, such as challengeProgress and gs, so state has to
 * be put back between cases. The fields must be set before harness::run, and results are compared
 * after it returns.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/savefile.h"
#include "app/startup.h"
#include "engine/gamestate.h"
#include "harness.h"
#include "modes/results.h"
#include "platform/platform.h"

namespace {

// The progress grid is global and outlives a test, so it is locked both before and after; a level
// left open here would change what a later unlock returns.
struct ResultRules : ::testing::Test {
    void SetUp() override {
        for (int32_t& l : challengeProgress) l = Locked;
    }
    void TearDown() override {
        for (int32_t& l : challengeProgress) l = Locked;
        resetGameState();
    }
    // Four slots are enough because a cell of the grid has at most four neighbours. The returned
    // count cuts the array down, so one comparison covers which levels opened, how many and in
    // what order.
    static std::vector<int> unlock(int level) {
        int opened[4] = {};
        int n = unlockNeighbours(level, opened);
        return std::vector<int>(opened, opened + n);
    }
};

TEST_F(ResultRules, RankLetters) {
    struct Case {
        int score;
        int outcome;
        const char* letter;
        bool red;
    };
    // The scores sit on both sides of the limits: 100 gives C and 101 gives B, 200 gives B and 201
    // gives A. Below zero the letter is F whatever the outcome, and a failed challenge turns 0 and
    // 150 into F as well.
    const Case cases[] = {
        {201, OutcomeFailed, "A", false},  // a failed challenge can still earn A
        {150, OutcomeFailed, "F", true},
        {0, OutcomeFailed, "F", true},
        {150, OutcomeStatistics, "B", false},
        {101, OutcomeMultiPlayer, "B", false},
        {100, OutcomeStatistics, "C", false},
        {0, OutcomeOutOfTime, "C", false},
        {-5, OutcomeStatistics, "F", true},
        {-1, 3, "F", true},
        {200, 3, "B", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.score) + " / " + std::to_string(c.outcome));
        // Starts as the opposite of the expected value, so a call that leaves the flag untouched
        // fails the check.
        bool red = !c.red;
        EXPECT_STREQ(rankLetter(c.score, c.outcome, &red), c.letter);
        EXPECT_EQ(red, c.red);
    }
}

TEST_F(ResultRules, UnlockOpensLockedNeighboursInOrder) {
    struct Case {
        int level;
        std::vector<int> opened;
    };
    // Levels run row by row, five to a row, and neighbours are reported above, right, below, left.
    // Level 13 gives 8, 14, 18, 12; a corner skips the missing sides, so 25 gives just 20 and 24.
    const Case cases[] = {
        {1, {2, 6}},
        {13, {8, 14, 18, 12}},
        {25, {20, 24}},
        {5, {10, 4}},
        {21, {16, 22}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        // Locks the whole grid again so that no row depends on what the row before it opened.
        for (int32_t& l : challengeProgress) l = Locked;
        challengeProgress[c.level - 1] = Open;
        EXPECT_EQ(unlock(c.level), c.opened);
        EXPECT_EQ(challengeProgress[c.level - 1], Completed);
        for (int n : c.opened) EXPECT_EQ(challengeProgress[n - 1], Open) << n;
    }
}

TEST_F(ResultRules, UnlockPassesOverOpenAndCompletedAndNeverRepeats) {
    // Indexes are one below the level number: 12 is level 13. Three of its neighbours are set to
    // something other than Locked, which leaves level 12, on the left, as the one that can open.
    challengeProgress[12] = Open;
    challengeProgress[7] = Completed;  // above
    challengeProgress[13] = Open;      // right
    challengeProgress[17] = 5;         // below: any other state is passed over
    EXPECT_EQ(unlock(13), std::vector<int>{12});
    EXPECT_EQ(challengeProgress[7], Completed);
    EXPECT_EQ(challengeProgress[17], 5);

    // Completing it again changes nothing.
    challengeProgress[11] = Locked;
    // Level 13 is Completed since the first call. Level 12 was locked again by hand, so a
    // neighbour is there to open; the empty answer therefore comes from the level's own state.
    EXPECT_TRUE(unlock(13).empty());
    EXPECT_EQ(challengeProgress[11], Locked);
    // 0 and 26 lie just outside the valid levels 1 to 25 and must open nothing.
    EXPECT_TRUE(unlock(0).empty());
    EXPECT_TRUE(unlock(26).empty());
}

TEST_F(ResultRules, NeighbourTablesMatchTheGrid) {
    // Unlocking each level alone from an all-locked grid shows its neighbours.
    for (int n = 1; n <= 25; ++n) {
        for (int32_t& l : challengeProgress) l = Locked;
        // Works out the neighbours by arithmetic, apart from the game's own tables. Level 5 has
        // row 0 and column 4, so nothing is above or to the right and the list is 10, 4. The
        // pushes must keep the order above, right, below, left, because the vectors are compared
        // in order.
        int row = (n - 1) / 5;
        int col = (n - 1) % 5;
        std::vector<int> expected;
        if (row > 0) expected.push_back(n - 5);
        if (col < 4) expected.push_back(n + 1);
        if (row < 4) expected.push_back(n + 5);
        if (col > 0) expected.push_back(n - 1);
        EXPECT_EQ(unlock(n), expected) << "level " << n;
    }
}

TEST_F(ResultRules, TitlesAndLines) {
    struct Case {
        int outcome;
        const char* title;
    };
    // One number carries both kinds of outcome: 1 to 25 is a completed level and appears in the
    // title, while values outside that range select a fixed text.
    const Case cases[] = {
        {0, "Statistics:"},          {1, "You completed level 1"},
        {25, "You completed level 25"}, {-1, "You failed"},
        {27, "Results:"},            {32, "You ran out of time"},
        {33, "You missed"},
    };
    char buf[128];
    for (const Case& c : cases) {
        resultTitle(c.outcome, buf, sizeof buf);
        EXPECT_STREQ(buf, c.title);
    }

    // Scores are indexed by player number from 1, so player 1's score is in scores[1].
    gs.rules.playerCount = 2;
    gs.rules.scores[1] = 12;
    gs.rules.scores[2] = -3;
    playersLine(buf, sizeof buf);
    EXPECT_STREQ(buf, "1P: 12 2P: -3");
    // Six full-width numbers fit the buffer.
    gs.rules.playerCount = 6;
    // INT32_MIN is the widest value at 11 characters. Six entries of 15 characters and five spaces
    // make 95, which leaves room for the terminator in the 128 bytes.
    for (int p = 1; p <= 6; ++p) gs.rules.scores[p] = INT32_MIN;
    playersLine(buf, sizeof buf);
    EXPECT_EQ(std::string(buf),
              "1P: -2147483648 2P: -2147483648 3P: -2147483648 4P: -2147483648 "
              "5P: -2147483648 6P: -2147483648");
}

TEST_F(ResultRules, CreditLinesAreAligned) {
    char buf[64];
    creditsLine(0, buf, sizeof buf);
    EXPECT_STREQ(buf, "- Credits -");
    const char* roles[] = {"Producer:", "Designer:", "Programmer:", "Artist:", "Composer:",
                           "Beta testers:"};
    for (int i = 1; i < CreditsLines; ++i) {
        creditsLine(i, buf, sizeof buf);
        EXPECT_EQ(std::strlen(buf), 25u) << i;
        EXPECT_NE(buf[24], ' ') << i;
        if (i <= 6) {
            EXPECT_EQ(std::strncmp(buf, roles[i - 1], std::strlen(roles[i - 1])), 0) << buf;
        } else {
            EXPECT_EQ(buf[0], ' ') << i;
        }
    }
}

// The results screen itself, drawn over the start-up screen.
struct ResultsScreen : ::testing::Test {
    // The static fields keep their values from one test to the next, so they are cleared here; a
    // null panelSetup means that start-up's state is used as it is.
    void SetUp() override {
        harness::makeWorkDir();
        panelSetup = nullptr;
        panelOutcome = 0;
    }
    void TearDown() override { harness::cleanUp(); }

    static inline void (*panelSetup)() = nullptr;
    static inline int panelOutcome = 0;
    // Runs as the game's main function and takes no arguments, which is why the case travels in
    // static fields. The setup comes after startUp so that its values are the ones the panel sees.
    // finish is reached once showResults returns, so a run that ends as Finished has left the
    // panel.
    static void entry() {
        startUp();
        if (panelSetup) panelSetup();
        showResults(panelOutcome);
        harness::finish();
    }
    // Both corners are inclusive, hence the + 1. The harness counts pixels that differ from a
    // colour, so the matches are the area less that count: 250 to 299 by 100 to 159 is 3000
    // pixels.
    static int count(int x1, int y1, int x2, int y2, Uint32 colour) {
        int area = (x2 - x1 + 1) * (y2 - y1 + 1);
        return area - harness::countNot(x1, y1, x2, y2, colour);
    }
    static int white(int x1, int y1, int x2, int y2) {
        return count(x1, y1, x2, y2, harness::rgb(255, 255, 255));
    }
};

TEST_F(ResultsScreen, RankLetterColour) {
    struct Case {
        int score;
        int outcome;
        bool red;
    };
    const Case cases[] = {{-5, OutcomeStatistics, true},
                          {150, OutcomeFailed, true},
                          {150, OutcomeStatistics, false},
                          {201, OutcomeFailed, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.score) + " / " + std::to_string(c.outcome));
        harness::cleanUp();
        harness::makeWorkDir();
        // panelSetup is a plain function pointer, so its lambda cannot capture; a static variable
        // can be used without capturing.
        static int score;
        score = c.score;
        panelOutcome = c.outcome;
        panelSetup = [] { gs.rules.scores[1] = score; };
        // With -1 as the start, the checks below fail if frame 1 is never sampled.
        int redPixels = -1, whitePixels = -1;
        harness::RunEnd end = harness::run(
            [&](uint64_t frame) {
                if (frame != 1) return;
                redPixels = count(250, 100, 299, 159, harness::rgb(255, 50, 50));
                whitePixels = white(250, 100, 299, 159);
                harness::tap(BtnB);
            },
            200, entry);
        EXPECT_EQ(end, harness::Finished);
        if (c.red) {
            EXPECT_GT(redPixels, 30);
            EXPECT_EQ(whitePixels, 0);
        } else {
            EXPECT_EQ(redPixels, 0);
            EXPECT_GT(whitePixels, 30);
        }
        // The same total of 2 is expected for every row, so the count must start over with each
        // run.
        EXPECT_EQ(saveWriteCount, 2);
    }
}

TEST_F(ResultsScreen, MultiPlayerLineAndTheRankOfThePlayerToMove) {
    struct Case {
        const char* name;
        int outcome;
        bool red;
        bool rightNumber;  // the "score:" line's number at the right edge
    };
    // Player 1 has 300 but it is player 2's turn, at -5.
    const Case cases[] = {{"multi-player", OutcomeMultiPlayer, true, false},
                          {"statistics", OutcomeStatistics, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        harness::cleanUp();
        harness::makeWorkDir();
        panelOutcome = c.outcome;
        panelSetup = [] {
            gs.rules.playerCount = 2;
            gs.rules.currentPlayer = 2;
            gs.rules.scores[1] = 300;
            gs.rules.scores[2] = -5;
        };
        int redPixels = -1, numberPixels = -1, linePixels = -1;
        harness::run(
            [&](uint64_t frame) {
                if (frame != 1) return;
                redPixels = count(250, 100, 299, 159, harness::rgb(255, 50, 50));
                numberPixels = white(180, 142, 237, 156);
                linePixels = white(22, 142, 120, 156);
                harness::tap(BtnA);
            },
            200, entry);
        EXPECT_EQ(redPixels > 30, c.red);
        EXPECT_EQ(numberPixels > 0, c.rightNumber);
        EXPECT_GT(linePixels, 10);
    }
}

TEST_F(ResultsScreen, ReleasesAndTheQuitRequestDoNotLeaveThePanel) {
    // Three directions are held, but the release names just up and left. Down stays held and shows
    // that the release does not clear everything.
    panelSetup = [] {
        gs.input.held.up = gs.input.held.left = gs.input.held.down = true;
    };
    uint64_t lastFrame = 0;
    // Each flag starts as the opposite of what is expected, so frame 5 has to be reached for the
    // checks to pass.
    bool upHeld = true, leftHeld = true, downHeld = false;
    harness::RunEnd end = harness::run(
        [&](uint64_t frame) {
            lastFrame = frame;
            if (frame == 1) {
                harness::quitEvent();
                harness::release(BtnUpLeft);  // a diagonal clears both of its directions
                harness::release(BtnA);
            }
            if (frame == 5) {
                upHeld = gs.input.held.up;
                leftHeld = gs.input.held.left;
                downHeld = gs.input.held.down;
                harness::tap(BtnStart);
            }
        },
        200, entry);
    EXPECT_EQ(end, harness::Finished);
    EXPECT_GE(lastFrame, 5u);
    EXPECT_FALSE(upHeld);
    EXPECT_FALSE(leftHeld);
    EXPECT_TRUE(downHeld);
    EXPECT_EQ(saveWriteCount, 2);
}

TEST_F(ResultsScreen, UnlockLinesAndTheirSave) {
    // Level 13 open in the middle of a locked grid: four lines.
    panelOutcome = 13;
    panelSetup = [] { challengeProgress[12] = Open; };
    int band[4] = {};
    harness::run(
        [&](uint64_t frame) {
            if (frame != 1) return;
            // The lines are 18 pixels apart and each band is 14 rows high: 167 to 180 for the
            // first, 221 to 234 for the fourth.
            for (int k = 0; k < 4; ++k) band[k] = white(60, 167 + 18 * k, 240, 180 + 18 * k);
            harness::tap(BtnA);
        },
        200, entry);
    for (int k = 0; k < 4; ++k) EXPECT_GT(band[k], 10) << "line " << k;
    std::vector<std::string> lines = harness::readSaveLines();
    ASSERT_EQ(lines.size(), 38u);
    // The save holds 13 other values before the levels, so level n is at index 13 + n - 1. Level
    // 13 is stored as 2, completed, and its four neighbours as 1, open.
    EXPECT_EQ(lines[13 + 12], "2");
    for (int n : {8, 14, 18, 12}) EXPECT_EQ(lines[13 + n - 1], "1") << n;

    // Completing it again shows none.
    harness::cleanUp();
    harness::makeWorkDir();
    panelSetup = [] { challengeProgress[12] = Completed; };
    int lit = -1, lit3 = -1;
    harness::run(
        [&](uint64_t frame) {
            if (frame != 1) return;
            lit = white(20, 165, 300, 217);
            lit3 = white(60, 221, 240, 234);  // the hint line crosses the fourth line
            harness::tap(BtnA);
        },
        200, entry);
    EXPECT_EQ(lit, 0);
    // The hint line puts white in the fourth band even without an unlock line, so zero cannot be
    // expected there; the first run must have clearly more white than the second.
    EXPECT_GT(band[3], lit3 + 10);
    EXPECT_EQ(challengeProgress[7], Locked);
}

TEST_F(ResultsScreen, VolumeKeysStepByTwoPerFrameWithoutLeaving) {
    int before = 0, after = 0;
    harness::RunEnd end = harness::run(
        [&](uint64_t frame) {
            if (frame == 1) harness::press(BtnVolUp);
            if (frame == 2) before = settings.volume;
            if (frame == 12) {
                after = settings.volume;
                harness::release(BtnVolUp);
            }
            if (frame == 20) {
                EXPECT_EQ(settings.volume, after);
                harness::tap(BtnX);
            }
        },
        200, entry);
    EXPECT_EQ(end, harness::Finished);
    // Ten frames pass between the two samples, from 2 to 12, at 2 a frame. The check at frame 20
    // shows that the volume stands still after the release.
    EXPECT_EQ(after - before, 20);
    EXPECT_EQ(settings.buttonVolume, settings.volume);
}

TEST_F(ResultsScreen, BoardViewThenCompletionAndCredits) {
    panelOutcome = 25;
    // Every level but 25 is done already, so outcome 25 completes the grid, which brings up the
    // congratulation box and the credits.
    panelSetup = [] {
        for (int32_t& l : challengeProgress) l = Completed;
        challengeProgress[24] = Open;
    };
    int hint = -1, credits = -1;
    uint64_t creditsFrame = 0;
    harness::RunEnd end = harness::run(
        [&](uint64_t frame) {
            if (frame == 1) harness::tap(BtnSelect);
            // The board view with its hint line.
            if (frame == 30) {
                hint = white(50, 222, 250, 238);
                // The first tap closes the board view and the second leaves the panel, so their
                // order matters. The credits are sampled 60 frames later, at frame 90.
                harness::tap(BtnSelect);
                harness::tap(BtnA);  // the congratulation box
                creditsFrame = frame + 60;
            }
            if (frame == creditsFrame) {
                credits = white(100, 2, 220, 18);
                harness::tap(BtnSelect);
            }
        },
        400, entry);
    EXPECT_EQ(end, harness::Finished);
    EXPECT_GT(hint, 10);
    EXPECT_GT(credits, 10);
    EXPECT_EQ(saveWriteCount, 2);
    EXPECT_EQ(challengeProgress[24], Completed);
}

}  // namespace
