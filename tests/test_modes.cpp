/*
 * Tests the game modes at two levels: the mode hooks and the clock called directly, and whole
 * games played headless up to the results screen. In a whole game, harness::run calls a lambda
 * once a frame. It reads shared globals such as gs, menus and lastResultOutcome, sends input and
 * moves a local phase on. The entry functions start the program, play one game and then end the
 * run. A test that plays several games must reset the working directory and lastResultOutcome
 * before each, or the old outcome would look like a results screen.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/savefile.h"
#include "app/startup.h"
#include "engine/gamestate.h"
#include "harness.h"
#include "engine/replay.h"
#include "core/coach.h"
#include "modes/modes.h"
#include "modes/results.h"
#include "platform/platform.h"
#include "ui/menuloop.h"
#include "ui/menus.h"

namespace {

// The mode hooks and the clock on their own: manual timers, a temporary data/.
struct ModeLogic : ::testing::Test {
    // With manual timers, time passes when a test calls tickTimers, so the countdowns below do not
    // depend on the real clock.
    void SetUp() override {
        harness::makeWorkDir();
        platform::testHooks.active = true;
        platform::testHooks.manualTimers = true;
    }
    void TearDown() override { harness::cleanUp(); }
};

TEST_F(ModeLogic, TimeBonusLosesASecondPerFiveBloks) {
    // One second is lost for each full five bloks: 4 keeps 4, 5 gives 5 - 1 = 4, and 20 gives 20 -
    // 4 = 16.
    const int cases[][2] = {{0, 0}, {1, 1}, {3, 3}, {4, 4}, {5, 4}, {8, 7}, {10, 8}, {20, 16}};
    for (const auto& c : cases) EXPECT_EQ(timeBonus(c[0]), c[1]) << c[0];
}

TEST_F(ModeLogic, AddTimeBonusCreditsAndSavesANewRecordAtOnce) {
    gs.mode = RelativeTimer;
    gs.countdown = 3;
    gs.creditedTime = 20;
    gs.rules.currentPlayer = 1;
    records.relTimerHighScore = 10;

    gs.lastShot.explodedCount = 5;
    gs.rules.scores[1] = 10;  // equal: no record
    // Called through the hook table, so this also checks that the relative timer's entry leads to
    // the bonus.
    modeHooks.afterShot[RelativeTimer]();
    // Five bloks are worth 4 seconds: the clock goes from 3 to 7 and the credited time from 20 to
    // 24. The two are kept apart because just the clock runs down.
    EXPECT_EQ(gs.countdown.load(), 7);
    EXPECT_EQ(gs.creditedTime, 24);
    EXPECT_EQ(records.relTimerHighScore, 10);
    EXPECT_EQ(saveWriteCount, 0);

    // A shot that explodes nothing adds no time, but the score is still compared with the record.
    gs.lastShot.explodedCount = 0;
    gs.rules.scores[1] = 11;
    modeHooks.afterShot[RelativeTimer]();
    EXPECT_EQ(gs.countdown.load(), 7);
    EXPECT_EQ(gs.creditedTime, 24);
    EXPECT_EQ(records.relTimerHighScore, 11);
    EXPECT_EQ(saveWriteCount, 1);
    // The eleventh line of the save file holds this record.
    EXPECT_EQ(harness::readSaveLines().at(10), "11");
}

TEST_F(ModeLogic, OneClockTimerAtATime) {
    gs.countdown = 5;
    // The second start must not add a second timer, or the clock would lose two seconds per tick.
    startGameClock();
    startGameClock();
    EXPECT_EQ(platform::liveTimers(), 1);
    platform::tickTimers();
    platform::tickTimers();
    // The timer's thread only counts; the main thread takes the ticks off.
    EXPECT_EQ(gs.countdown.load(), 5);
    applyClockTicks();
    EXPECT_EQ(gs.countdown.load(), 3);
    stopGameClock();
    EXPECT_EQ(platform::liveTimers(), 0);
    platform::tickTimers();
    // Nothing is left to take off: the tick after the stop reached no timer.
    applyClockTicks();
    EXPECT_EQ(gs.countdown.load(), 3);
    // Nothing clamps it.
    gs.countdown = 0;
    startGameClock();
    platform::tickTimers();
    applyClockTicks();
    // The clock may go below zero. The fixed timer game relies on this, as it ends on the tick
    // after 0.
    EXPECT_EQ(gs.countdown.load(), -1);
    stopGameClock();
}

TEST_F(ModeLogic, IdleStateUndoesTheGame) {
    gs.mode = NoMiss;
    gs.endCode = Reached;
    gs.rules.playerCount = 4;
    gs.rules.currentPlayer = 3;
    // Puts a foreign function into the table, so that the check at the end can tell a restored
    // hook from one that was left alone.
    modeHooks.afterShot[ChallengeMode] = addTimeBonus;
    restoreIdleState();
    EXPECT_EQ(gs.mode, FreePlay);
    EXPECT_EQ(gs.endCode, Running);
    EXPECT_EQ(gs.rules.playerCount, 1);
    EXPECT_EQ(gs.rules.currentPlayer, 1);
    EXPECT_EQ(modeHooks.afterShot[ChallengeMode], doNothing);
}

// Whole games, headless, from start-up to the results screen.
struct ModeGame : ::testing::Test {
    void SetUp() override {
        harness::makeWorkDir();
        // This global outlives a test, so it is reset before the next game.
        lastResultOutcome = NoOutcome;
    }
    void TearDown() override { harness::cleanUp(); }
    // Must stay different from the outcomes the game can report, or onResults would miss one.
    static constexpr int NoOutcome = -99;

    // Play has begun once the start time has been taken.
    static bool playing() { return gs.startSeconds == platform::testHooks.seconds; }
    // Stays true after the results screen has been left. The lambdas therefore keep a flag or
    // phase so that they dismiss the screen once.
    static bool onResults() { return lastResultOutcome != NoOutcome; }
};

// finish is reached after the mode has returned, so a result of Finished tells that the game came
// to its own end. The other entries work the same way.
void noMissEntry() {
    startUp();
    startNoMiss();
    harness::finish();
}
void fixedTimerEntry() {
    startUp();
    startFixedTimer();
    harness::finish();
}
void relativeTimerEntry() {
    startUp();
    startRelativeTimer();
    harness::finish();
}
void multiPlayerEntry() {
    startUp();
    // Two players share two turns, so the game is over after one shot each.
    playMenuGame(multiPlayerSetup(2, 2, 0, Normal));
    harness::finish();
}

TEST_F(ModeGame, FixedTimerRunsOutAfterThe61stTick) {
    int ticks = 0;
    bool continued = false;
    harness::RunEnd end = harness::run(
        [&](uint64_t) {
            if (onResults()) {
                if (!continued) harness::tap(BtnA);
                continued = true;
                return;
            }
            if (platform::liveTimers() == 1 && gs.endCode == Running) {
                // One tick is sent per frame and must have been taken off by the next. At 60 ticks
                // the clock shows 0 and the game still runs. The 61st takes it to -1 and ends it.
                ASSERT_EQ(gs.countdown.load(), 60 - ticks);
                platform::tickTimers();
                ++ticks;
            }
        },
        5000, fixedTimerEntry);
    EXPECT_EQ(end, harness::Finished);
    EXPECT_EQ(ticks, 61);
    EXPECT_EQ(lastResultOutcome, OutcomeOutOfTime);
    EXPECT_EQ(platform::liveTimers(), 0);
    // Two writes belong to the results screen. A game played without a pause or a new record adds
    // no more.
    EXPECT_EQ(saveWriteCount, 2);  // panel drawn, screen left
    EXPECT_EQ(gs.mode, FreePlay);
    EXPECT_EQ(menus.page, MainPage);
    EXPECT_EQ(menus.item, 0);
}

TEST_F(ModeGame, FixedTimerWithoutAPlatformTimerCountsFrames) {
    // Every timer slot taken: the game clock falls back to 30 frames a second.
    std::vector<platform::TimerHandle> taken;
    uint64_t startFrame = 0, endFrame = 0;
    harness::RunEnd end = harness::run(
        [&](uint64_t frame) {
            // Done in the first frame, before the game clock asks for its timer. addTimer is
            // called until it returns no handle, which means that every slot is taken.
            if (taken.empty()) {
                auto idle = [](uint32_t, void*) -> uint32_t { return 0; };
                for (platform::TimerHandle h; (h = platform::addTimer(1000, idle, nullptr));)
                    taken.push_back(h);
            }
            if (onResults()) {
                if (!endFrame) {
                    endFrame = frame;
                    harness::tap(BtnA);
                }
            } else if (playing() && !startFrame) {
                startFrame = frame;
            }
        },
        5000, fixedTimerEntry);
    // The slots are shared by the whole process, so they are given back for the tests that follow.
    for (platform::TimerHandle h : taken) platform::removeTimer(h);
    EXPECT_EQ(end, harness::Finished);
    EXPECT_EQ(lastResultOutcome, OutcomeOutOfTime);
    // 61 seconds of frames, plus the closing doors before the panel.
    EXPECT_GE(endFrame - startFrame, 61u * 30u - 1u);
    // 61 seconds at 30 frames are 1830. The range runs from 1829 to 1845 and leaves 15 frames for
    // the doors.
    EXPECT_LE(endFrame - startFrame, 61u * 30u + 15u);
}

TEST_F(ModeGame, RelativeTimerCreditsBonusesAndKeepsTheLongestTime) {
    struct Case {
        const char* name;
        bool quit;
        int outcome;
    };
    const Case cases[] = {{"clock runs out", false, OutcomeOutOfTime},
                          {"quit request", true, OutcomeStatistics}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleans up before a case instead of after it, so the last game's state is left for
        // TearDown.
        harness::cleanUp();
        harness::makeWorkDir();
        lastResultOutcome = NoOutcome;
        int phase = 0;
        int ticks = 0;
        harness::RunEnd end = harness::run(
            [&](uint64_t) {
                if (onResults()) {
                    if (phase == 2) harness::tap(BtnA);
                    phase = 3;
                    return;
                }
                // Waits until the clock is running, since the hooks below need the mode's starting
                // values in place.
                if (platform::liveTimers() != 1 || gs.endCode != Running) return;
                if (phase == 0) {
                    ASSERT_EQ(gs.mode, RelativeTimer);
                    EXPECT_EQ(gs.countdown.load(), 20);
                    EXPECT_EQ(gs.creditedTime, 20);
                    // Shots that exploded 10 and then 8 bloks.
                    gs.lastShot.explodedCount = 10;
                    modeHooks.afterShot[gs.mode]();
                    // Ten bloks are worth 10 - 2 = 8 seconds, so 20 becomes 28. The eight of the
                    // next shot add 8 - 1 = 7 and make 35.
                    EXPECT_EQ(gs.countdown.load(), 28);
                    gs.lastShot.explodedCount = 8;
                    modeHooks.afterShot[gs.mode]();
                    EXPECT_EQ(gs.countdown.load(), 35);
                    EXPECT_EQ(gs.creditedTime, 35);
                    phase = 1;
                } else if (phase == 1) {
                    if (c.quit) {
                        harness::quitEvent();
                        phase = 2;
                    } else {
                        platform::tickTimers();
                        // From 35 it takes 35 ticks to reach 0 and one more to go below, which is
                        // when the game ends.
                        if (++ticks == 36) phase = 2;
                    }
                }
            },
            5000, relativeTimerEntry);
        EXPECT_EQ(end, harness::Finished);
        EXPECT_EQ(lastResultOutcome, c.outcome);
        // The record is the credited time, not what the clock shows. When the clock runs out it
        // stands at -1, but the record is 35 in both cases.
        EXPECT_EQ(records.longestRelTime, 35);
        EXPECT_EQ(harness::readSaveLines().at(6), "35");
        EXPECT_EQ(saveWriteCount, 3);  // the record at game end, then the results
        if (!c.quit) {
            EXPECT_EQ(ticks, 36);
        }
    }
}

TEST_F(ModeGame, NoMissEndsOnTheFirstMiss) {
    bool fired = false;
    bool continued = false;
    harness::RunEnd end = harness::run(
        [&](uint64_t) {
            if (onResults()) {
                if (!continued) harness::tap(BtnA);
                continued = true;
                return;
            }
            // Fires once. A second shot would spoil the count of shots below.
            if (!playing() || fired) return;
            ASSERT_EQ(gs.mode, NoMiss);
            // An empty board: the shot flies through and explodes nothing.
            for (int c = 0; c < BoardSize; ++c)
                for (int r = 0; r < BoardSize; ++r) gs.rules.board.kind[c][r] = 0;
            harness::tap(BtnA);
            fired = true;
        },
        3000, noMissEntry);
    EXPECT_EQ(end, harness::Finished);
    EXPECT_EQ(lastResultOutcome, OutcomeMissed);
    EXPECT_EQ(gs.rules.stats.shotsFired, 1);
    EXPECT_EQ(gs.rules.missPenalty, 1);  // the first miss in a row costs nothing yet
}

TEST_F(ModeGame, MultiPlayerTwoPlayersTwoTurns) {
    int phase = 0;
    int first = 0;
    // Holds the turn count at the last shot. No real count is -1, so the first turn fires too, and
    // later frames of the same turn do not fire again.
    int firedAt = -1;
    std::string line;
    harness::RunEnd end = harness::run(
        [&](uint64_t) {
            if (onResults()) {
                if (phase == 1) {
                    char buf[128];
                    // The line has to be read while the results are up, because the player count
                    // goes back to 1 when the game is over.
                    playersLine(buf, sizeof buf);
                    line = buf;
                    harness::tap(BtnA);
                    phase = 2;
                }
                return;
            }
            if (!playing()) return;
            if (phase == 0) {
                // The turn-order dialog is up.
                ASSERT_EQ(gs.mode, MultiPlayer);
                EXPECT_EQ(gs.rules.playerCount, 2);
                EXPECT_EQ(gs.rules.turnsLeft, 2);
                first = gs.rules.currentPlayer;
                harness::tap(BtnA);
                phase = 1;
            } else if (gs.rules.turnsLeft != firedAt && gs.rules.turnsLeft > 0) {
                firedAt = gs.rules.turnsLeft;
                harness::tap(BtnA);
            }
        },
        3000, multiPlayerEntry);
    EXPECT_EQ(end, harness::Finished);
    EXPECT_EQ(lastResultOutcome, OutcomeMultiPlayer);
    // Who starts is not fixed, so either player is accepted.
    EXPECT_TRUE(first == 1 || first == 2);
    EXPECT_EQ(gs.rules.stats.shotsFired, 2);
    char expected[64];
    std::snprintf(expected, sizeof expected, "1P: %i 2P: %i", gs.rules.scores[1], gs.rules.scores[2]);
    EXPECT_EQ(line, expected);
    // Back to one player after the game.
    EXPECT_EQ(gs.rules.playerCount, 1);
    EXPECT_EQ(gs.rules.currentPlayer, 1);
}

TEST_F(ModeGame, QuitRequestStillShowsTheModesResults) {
    struct Case {
        const char* name;
        void (*entry)();
        int outcome;
    };
    // Timers and players keep their heading; the others fall back to the statistics.
    const Case cases[] = {{"free play", harness::freePlayEntry, OutcomeStatistics},
                          {"no-miss", noMissEntry, OutcomeStatistics},
                          {"fixed timer", fixedTimerEntry, OutcomeOutOfTime},
                          {"multi-player", multiPlayerEntry, OutcomeMultiPlayer}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        harness::cleanUp();
        harness::makeWorkDir();
        lastResultOutcome = NoOutcome;
        int phase = 0;
        uint64_t quitAt = 0;
        harness::RunEnd end = harness::run(
            [&](uint64_t frame) {
                if (onResults()) {
                    if (phase == 1) harness::tap(BtnB);
                    phase = 2;
                    return;
                }
                if (phase != 0 || !playing()) return;
                if (!quitAt) {
                    // Multi-Player first names the starting player.
                    if (gs.mode == MultiPlayer) harness::tap(BtnA);
                    // Waits three frames before quitting, so that the turn-order dialog of
                    // Multi-Player has taken its button first.
                    quitAt = frame + 3;
                } else if (frame >= quitAt) {
                    harness::quitEvent();
                    phase = 1;
                }
            },
            3000, c.entry);
        EXPECT_EQ(end, harness::Finished);
        EXPECT_EQ(lastResultOutcome, c.outcome);
        // The button sent in the multi-player case closes the dialog and must not count as a shot.
        EXPECT_EQ(gs.rules.stats.shotsFired, 0);
        EXPECT_EQ(gs.mode, FreePlay);
        EXPECT_EQ(gs.endCode, Running);
        EXPECT_EQ(saveWriteCount, 2);
    }
}

TEST_F(ModeGame, GoalShownOnSelectWhileTheClockRuns) {
    int phase = 0;
    uint64_t selectedAt = 0;
    int countdownInDialog = 0;
    harness::RunEnd end = harness::run(
        [&](uint64_t frame) {
            if (onResults()) {
                if (phase == 3) harness::tap(BtnB);
                phase = 4;
                return;
            }
            if (phase == 0 && playing() && platform::liveTimers() == 1) {
                harness::tap(BtnSelect);
                selectedAt = frame;
                phase = 1;
            } else if (phase == 1 && frame == selectedAt + 20) {
                // The doors have closed and the goal box waits for its button.
                EXPECT_EQ(platform::liveTimers(), 1);
                // Ticks while the box is open. The timer must still be alive, as the box does not
                // stop the clock.
                platform::tickTimers();
            } else if (phase == 1 && frame == selectedAt + 21) {
                // The tick was taken off at the frame's end, the box still up.
                countdownInDialog = gs.countdown.load();
                harness::tap(BtnA);  // dismisses the box instead of firing
                phase = 2;
            } else if (phase == 2 && frame == selectedAt + 40) {
                // Nineteen frames after the box was dismissed, enough to show that the same button
                // press did not fire a shot as well.
                harness::quitEvent();
                phase = 3;
            }
        },
        3000, fixedTimerEntry);
    EXPECT_EQ(end, harness::Finished);
    // One tick off 60. The value was copied while the box was up, so the clock is known to have
    // moved during it and not afterwards.
    EXPECT_EQ(countdownInDialog, 59);
    EXPECT_EQ(gs.rules.stats.shotsFired, 0);
    EXPECT_EQ(lastResultOutcome, OutcomeOutOfTime);
    EXPECT_EQ(saveWriteCount, 2);  // the goal box writes nothing
}

TEST_F(ModeGame, PauseSavesAndQuitToMenuDropsTheGame) {
    int phase = 0;
    int pauseFrames = 0;
    harness::RunEnd end = harness::run(
        [&](uint64_t) {
            if (phase == 0 && playing()) {
                // Changed in memory alone, so finding 77 in the file proves that the pause wrote
                // it.
                records.overallHighScore = 77;
                harness::tap(BtnStart);
                phase = 1;
            } else if (phase == 1 && menuLoopDepth == 1 && menus.page == PausePage) {
                if (++pauseFrames == 1) {
                    // Checked on the first frame of the pause menu, so the write must come before
                    // the menu is shown.
                    EXPECT_EQ(saveWriteCount, 1);
                    EXPECT_EQ(harness::readSaveLines().at(0), "77");
                    EXPECT_EQ(platform::liveTimers(), 0);
                }
                if (pauseFrames == 3) {
                    menus.item = 3;  // "Quit to Menu"
                    harness::tap(BtnA);
                    phase = 2;
                }
            }
        },
        3000, harness::freePlayEntry);
    EXPECT_EQ(end, harness::Finished);
    EXPECT_EQ(phase, 2);
    // Quitting through the pause menu skips the results screen, unlike the quit event, which still
    // shows it.
    EXPECT_EQ(lastResultOutcome, NoOutcome);
    EXPECT_EQ(saveWriteCount, 1);
    // The flag must be down again once the menu is back, or it could end the next game too.
    EXPECT_FALSE(gameAbandoned);
    EXPECT_EQ(gs.mode, FreePlay);
    EXPECT_EQ(menus.page, MainPage);
    EXPECT_EQ(menus.item, 0);
    EXPECT_EQ(platform::liveTimers(), 0);
}

TEST_F(ModeGame, ResetKeepsTheClockAndAQuitStillShowsResults) {
    int phase = 0;
    int ticks = 0;
    int pauseFrames = 0;
    harness::RunEnd end = harness::run(
        [&](uint64_t) {
            if (onResults()) {
                if (phase == 3) harness::tap(BtnA);
                phase = 4;
                return;
            }
            if (phase == 0 && platform::liveTimers() == 1) {
                platform::tickTimers();
                if (++ticks == 10) {
                    // A score to lose: the reset has to clear it while the clock keeps its 50
                    // seconds.
                    gs.rules.scores[1] = 12;
                    harness::tap(BtnStart);
                    phase = 1;
                }
            } else if (phase == 1 && menuLoopDepth == 1 && menus.page == PausePage) {
                if (++pauseFrames == 3) {
                    // From here on playing() is false, since it compares the start time with this
                    // clock. The next phase therefore looks at the menu depth and the live timer.
                    platform::testHooks.seconds += 10;  // ten seconds paused
                    menus.item = 1;                     // "Reset Game"
                    harness::tap(BtnA);
                    phase = 2;
                }
            } else if (phase == 2 && menuLoopDepth == 0 && platform::liveTimers() == 1) {
                // Ten ticks off 60 leave 50. A reset that restarted the clock would show 60.
                EXPECT_EQ(gs.countdown.load(), 50);
                EXPECT_EQ(gs.rules.scores[1], 0);
                harness::quitEvent();
                phase = 3;
            }
        },
        3000, fixedTimerEntry);
    EXPECT_EQ(end, harness::Finished);
    EXPECT_EQ(phase, 4);
    EXPECT_EQ(lastResultOutcome, OutcomeOutOfTime);
    // The start time survives the reset, so the ten seconds spent in the pause count as playing
    // time.
    EXPECT_EQ(gs.endSeconds - gs.startSeconds, 10);
    EXPECT_EQ(saveWriteCount, 3);  // pause, panel, leaving
}

TEST_F(ModeGame, MultiPlayerResetKeepsTurnsAndThePlayerToMove) {
    int phase = 0;
    int pauseFrames = 0;
    int player = 0, loaded = 0, next = 0;
    int32_t started = 0;
    harness::RunEnd end = harness::run(
        [&](uint64_t) {
            if (onResults()) {
                if (phase == 4) harness::tap(BtnB);
                phase = 5;
                return;
            }
            // The test clock is not moved in this test, so this stays true after the game has
            // begun, in the pause and after the reset.
            if (!playing()) return;
            if (phase == 0) {
                harness::tap(BtnA);  // the turn-order dialog
                harness::tap(BtnA);  // one shot into a full column
                phase = 1;
            } else if (phase == 1 && gs.rules.turnsLeft == 1 && gs.shooter.ready) {
                // Taken once the first shot has been played out and the shooter is ready again.
                // Sooner, the turn could still change hands or the next blok move up.
                player = gs.rules.currentPlayer;
                loaded = gs.rules.loaded;
                next = gs.rules.next;
                started = gs.startSeconds;
                gs.rules.scores[1] = gs.rules.scores[2] = 7;
                // Moves the shooter away from its starting place, so that the return to the top
                // side at position 1 can be seen.
                harness::tap(BtnRight);
                harness::tap(BtnStart);
                phase = 2;
            } else if (phase == 2 && menuLoopDepth == 1 && menus.page == PausePage) {
                if (++pauseFrames == 3) {
                    menus.item = 1;  // "Reset Game"
                    harness::tap(BtnA);
                    phase = 3;
                }
            } else if (phase == 3 && menuLoopDepth == 0) {
                EXPECT_EQ(gs.rules.turnsLeft, 1);
                // The reset clears scores, shots and the shooter's place, but not the turns left,
                // the player to move, the two waiting bloks or the start time. One turn must still
                // be left, as before the pause.
                EXPECT_EQ(gs.rules.currentPlayer, player);
                EXPECT_EQ(gs.rules.playerCount, 2);
                EXPECT_EQ(gs.rules.loaded, loaded);
                EXPECT_EQ(gs.rules.next, next);
                EXPECT_EQ(gs.startSeconds, started);
                EXPECT_STREQ(gs.goalText, "Compete with other players");
                EXPECT_EQ(gs.rules.scores[1], 0);
                EXPECT_EQ(gs.rules.scores[2], 0);
                EXPECT_EQ(gs.rules.stats.shotsFired, 0);
                EXPECT_EQ(gs.shooter.side, Top);
                EXPECT_EQ(gs.shooter.position, 1);
                harness::quitEvent();
                phase = 4;
            }
        },
        3000, multiPlayerEntry);
    EXPECT_EQ(end, harness::Finished);
    EXPECT_EQ(phase, 5);
    EXPECT_EQ(lastResultOutcome, OutcomeMultiPlayer);
}

}  // namespace
