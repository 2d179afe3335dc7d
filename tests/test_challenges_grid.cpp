// The challenge grid and whole challenges, run headless.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/savefile.h"
#include "app/startup.h"
#include "engine/gamestate.h"
#include "scenario.h"
#include "modes/challenges.h"
#include "modes/modes.h"
#include "modes/results.h"
#include "platform/platform.h"
#include "ui/draw.h"
#include "ui/menuloop.h"
#include "ui/menus.h"

namespace {

// Marks that no result has been recorded yet. Tests compare lastResultOutcome with it to see when
// a level has ended, and a won level leaves its own number there (1 or 13 in the tests below), so
// the marker must stay outside the range of real outcomes.
constexpr int NoOutcome = -99;

// Gives each test a clean outcome marker and ways to write a save file before the run starts. Most
// tests then drive the game through a per-frame callback that keeps a phase number: a phase waits
// for a condition in the global state, sends its input once and moves on.
struct ChallengeGrid : ScenarioTest {
    void SetUp() override {
        ScenarioTest::SetUp();
        // The outcome is a global that outlives a test. Left over from an earlier one, it would
        // look like a finished level as soon as a callback checks it.
        lastResultOutcome = NoOutcome;
    }

    // A save file with the given level states (index n-1 for level n).
    static void saveLevels(const std::vector<int>& states) {
        // Thirteen settings lines come before the level states, so level n sits at line index 12 +
        // n and a full file has 13 + 25 = 38 lines. The checks on saved[13] to saved[19] further
        // down depend on this.
        std::vector<std::string> lines = {"0", "2", "1", "80", "80", "0", "0",
                                          "0", "0", "0", "0", "0", "0"};
        for (int s : states) lines.push_back(std::to_string(s));
        harness::writeSaveLines(lines);
    }
    // Parentheses matter here: they make 25 copies of the state, where braces would make a list of
    // two numbers.
    static std::vector<int> allLevels(int state) { return std::vector<int>(25, state); }

    // Tells a running level from its goal question: the mode is ChallengeMode in both, but the
    // start time matches the test clock only once play has begun.
    static bool playing() { return gs.startSeconds == platform::testHooks.seconds; }
    // The grid reads buttons once its doors are open.
    int gridSeen = 0;
    // The count rises only while the grid page is showing, because && stops early otherwise. The
    // 16th such call is the first to return true, so call it once per frame, and set gridSeen back
    // to 0 before a second run in the same test.
    bool gridReady() { return menus.page == ChallengeNumberPage && ++gridSeen > 15; }
};


// Picks one colour part of a screen pixel: 0 is red, 1 green, 2 blue. Other values of which would
// read outside the array.
Uint8 channel(Uint32 pixel, int which) {
    Uint8 c[3];
    SDL_GetRGB(pixel, harness::screen()->format, &c[0], &c[1], &c[2]);
    return c[which];
}

// Top-left corner of level n's cell box.
int cellX(int level) { return 50 + 45 * ((level - 1) % 5); }
// Whole-number division gives the row: level 13 has 12 / 5 = 2, so y = 10 + 90 = 100.
int cellY(int level) { return 10 + 45 * ((level - 1) / 5); }

// Pixels of a medium text at (x, y) that disagree with the screen: fully
// covered pixels must be white, uncovered ones must not.
int textMismatches(const char* text, int x, int y, int maxY = 239) {
    SDL_Surface* t = renderTextMedium(text, 255, 255, 255);
    if (!t) return -1;
    Uint32 white = harness::rgb(255, 255, 255);
    int bad = 0;
    SDL_LockSurface(t);
    for (int j = 0; j < t->h && y + j <= maxY; ++j)
        for (int i = 0; i < t->w; ++i) {
            // The pitch is in bytes, so the row offset is added to a byte pointer before the cast
            // to 32-bit pixels.
            Uint32 v = ((Uint32*)((Uint8*)t->pixels + j * t->pitch))[i];
            Uint8 r, g, b, a;
            SDL_GetRGBA(v, t->format, &r, &g, &b, &a);
            bool onScreen = harness::pixel(x + i, y + j) == white;
            // Partly covered edge pixels are blended with whatever lies behind them, so they have
            // no fixed colour and are not judged.
            if ((a == 255 && !onScreen) || (a == 0 && onScreen)) ++bad;
        }
    SDL_UnlockSurface(t);
    SDL_FreeSurface(t);
    return bad;
}

// Supplies the width that centredX needs to find where the game put a centred line. The surface is
// made only for measuring and is freed here.
int textWidth(const char* text) {
    SDL_Surface* t = renderTextMedium(text, 255, 255, 255);
    int w = t ? t->w : 0;
    if (t) SDL_FreeSurface(t);
    return w;
}

// Draws the grid once by direct call and samples single pixels. The run before it has an empty
// callback and serves only to carry out the start-up; if that fails, nothing below can be trusted,
// hence the ASSERT.
TEST_F(ChallengeGrid, CellsMarksNumbersAndFramesInTheirPlaces) {
    ASSERT_EQ(harness::run([](uint64_t) {}, 100, harness::startUpEntry), harness::Finished);
    // One grid shows all three states: index 6 is level 7 and index 12 is level 13, with the other
    // levels open.
    for (int32_t& state : challengeProgress) state = Open;
    challengeProgress[6] = Completed;
    challengeProgress[12] = Locked;
    // Without stars, a bare pixel in a cell must be exactly black, so the checks below can compare
    // for equality.
    backdrop.count = 0;
    drawChallengeGrid(7);

    const Uint32 white = harness::rgb(255, 255, 255);
    const Uint32 black = harness::rgb(0, 0, 0);
    struct Rgb {
        int r, g, b;
    };
    auto at = [](int x, int y) {
        Uint32 p = harness::pixel(x, y);
        return Rgb{channel(p, 0), channel(p, 1), channel(p, 2)};
    };
    // Blended colours depend on rounding, so each part may differ by up to 12.
    auto near = [](Rgb got, Rgb want) {
        return std::abs(got.r - want.r) <= 12 && std::abs(got.g - want.g) <= 12 &&
               std::abs(got.b - want.b) <= 12;
    };
    // Level 7 (selected, completed): the mark lies over the cursor, the inner
    // frame over the mark.
    int x = cellX(7), y = cellY(7) + 20;
    // 76 * 150 / 256 is 44.5 and 225 * 150 / 256 is 131.8, cut to 44 and 131.
    Rgb green = {44, 131, 0};  // (76, 225, 0) at 150/256 over black
    // Across the cell's middle row, offsets 0 and 40 are the box edges where the cursor lies, 1
    // and 39 show the mark alone, and 2 is the inner frame. For level 7 the box runs from x = 95
    // to 135.
    EXPECT_TRUE(near(at(x + 1, y), green));
    EXPECT_TRUE(near(at(x + 39, y), green));
    EXPECT_TRUE(near(at(x + 40, y), at(x, y)));
    EXPECT_TRUE(near(at(x, y), {150, 238, 105}));
    EXPECT_TRUE(near(at(x + 2, y), {209, 228, 200}));
    EXPECT_EQ(harness::pixel(x + 41, y), black);  // the box ends at 90 + 45c
    // Level 13 (locked): red mark, no cursor.
    x = cellX(13), y = cellY(13) + 20;
    // Offsets 0 and 1 have the same red, which shows that no cursor lies on the edge.
    EXPECT_TRUE(near(at(x, y), {149, 0, 0}));
    EXPECT_TRUE(near(at(x + 1, y), {149, 0, 0}));
    EXPECT_TRUE(near(at(x + 2, y), {230, 200, 200}));
    // Open levels: no mark, no cursor, a grey inner frame.
    for (int level : {1, 25}) {
        x = cellX(level), y = cellY(level);
        EXPECT_EQ(harness::pixel(x, y + 20), black) << level;
        EXPECT_EQ(harness::pixel(x + 1, y + 20), black) << level;
        EXPECT_TRUE(near(at(x + 2, y + 20), {200, 200, 200})) << level;
        EXPECT_TRUE(near(at(x + 20, y + 2), {200, 200, 200})) << level;
        // Offset 38 in both directions is the far corner of the inner frame. The number check
        // below therefore compares only offsets 3 to 37.
        EXPECT_TRUE(near(at(x + 38, y + 38), {200, 200, 200})) << level;
    }

    // Numbers, inside the inner frames of open cells, as drawNumberLarge puts
    // them at 65+45c (one digit) or 61+45c, y 20+45r.
    const int levels[] = {1, 9, 10, 23};
    // The grid's pixels are copied before the screen is cleared, because the expected numbers are
    // then drawn on that same screen.
    std::vector<Uint32> drawn;
    for (int level : levels)
        for (int j = 3; j <= 37; ++j)
            for (int i = 3; i <= 37; ++i)
                drawn.push_back(harness::pixel(cellX(level) + i, cellY(level) + j));
    SDL_FillRect(harness::screen(), nullptr, black);
    for (int level : levels) {
        int c = (level - 1) % 5, r = (level - 1) / 5;
        // Level 23 has c = 2 and r = 4, so its number goes to x = 61 + 90 = 151 and y = 20 + 180 =
        // 200.
        int numberX = (level < 10 ? 65 : 61) + 45 * c;
        drawNumberLarge(harness::screen(), level, numberX, 20 + 45 * r, 255, 255, 255);
    }
    // k is not reset between levels. These loops must visit pixels in the same order as the
    // copying loops above, at 35 * 35 = 1225 pixels a level.
    size_t k = 0;
    for (int level : levels) {
        int whites = 0, mismatches = 0;
        for (int j = 3; j <= 37; ++j)
            for (int i = 3; i <= 37; ++i, ++k) {
                Uint32 expected = harness::pixel(cellX(level) + i, cellY(level) + j);
                whites += expected == white;
                mismatches += drawn[k] != expected;
            }
        // Guards against an empty match: if no number were drawn at all, two black squares would
        // agree.
        EXPECT_GT(whites, 10) << level;
        EXPECT_EQ(mismatches, 0) << level;
    }
}

// Plays one level from the grid to the result screen and back, then checks the screen, the
// progress in memory and the save file.
TEST_F(ChallengeGrid, CompletingLevelOneOpensTwoAndSix) {
    // With the rest locked, levels 2 and 6 can only be open at the end because level 1 was
    // completed.
    std::vector<int> states = allLevels(Locked);
    states[0] = Open;
    saveLevels(states);
    int phase = 0;
    int gridFrames = 0;
    harness::RunEnd end = harness::run(
        [&](uint64_t) {
            switch (phase) {
                case 0:
                    if (menus.page == ChallengeNumberPage) {
                        harness::tap(BtnA);  // level 1
                        phase = 1;
                    }
                    break;
                case 1:
                    if (gs.goalText == challenges[0].goalText && gs.mode == ChallengeMode) {
                        harness::tap(BtnA);  // "Yes"
                        phase = 2;
                    }
                    break;
                case 2:
                    if (playing()) {
                        // Writing the statistic directly meets the level's goal without firing a
                        // shot.
                        gs.rules.stats.destroyedTotal = 75;
                        phase = 3;
                    }
                    break;
                case 3:
                    if (lastResultOutcome != NoOutcome) {
                        EXPECT_EQ(lastResultOutcome, 1);
                        // Level 1 is in the top left corner, so it has only a right neighbour
                        // (index 1) and a lower one (index 5).
                        EXPECT_EQ(challengeProgress[1], Open);
                        EXPECT_EQ(challengeProgress[5], Open);
                        // "unlocked level: 2" above "... 6".
                        const char* lines[] = {"unlocked level: 2", "unlocked level: 6"};
                        for (int k = 0; k < 2; ++k)
                            EXPECT_EQ(textMismatches(lines[k], centredX(textWidth(lines[k])), 165 + 18 * k), 0)
                                << lines[k];
                        harness::tap(BtnB);
                        phase = 4;
                    }
                    break;
                case 4:
                    // Back on the grid once the idle state is restored.
                    if (gs.mode == FreePlay && ++gridFrames == 20) {
                        // Stars are removed on grid frame 20 and the pixels read on frame 22, so
                        // the grid is redrawn without them in between. The condition above raises
                        // the count, and the else branch tests the raised value.
                        backdrop.count = 0;
                    } else if (gridFrames == 22) {
                        Uint32 black = harness::rgb(0, 0, 0);
                        // Inside the cell box, outside the inner frame.
                        EXPECT_EQ(harness::pixel(cellX(2) + 1, cellY(2) + 20), black);
                        EXPECT_EQ(harness::pixel(cellX(6) + 1, cellY(6) + 20), black);
                        // Level 3 is still locked, so its red mark shows that the black in cells 2
                        // and 6 comes from their new state.
                        EXPECT_GT(channel(harness::pixel(cellX(3) + 1, cellY(3) + 20), 0), 100);
                        // Level 1 green, over the cursor, which stays on the level played.
                        Uint32 inside = harness::pixel(cellX(1) + 1, cellY(1) + 20);
                        // The mark alone is mostly green with little red. On the edge, the white
                        // cursor beneath it raises both parts, which the next two checks look for.
                        EXPECT_GT(channel(inside, 1), 100);
                        EXPECT_LT(channel(inside, 0), 60);
                        Uint32 edge = harness::pixel(cellX(1), cellY(1) + 20);
                        EXPECT_GT(channel(edge, 1), 200);
                        EXPECT_GT(channel(edge, 0), 100);
                        EXPECT_EQ(menus.page, MainPage);  // the game's own transition
                        EXPECT_EQ(backdrop.width, 320);    // the stars fill the grid again
                        harness::tap(BtnStart);
                        phase = 5;
                    }
                    break;
                default: break;
            }
        },
        5000, harness::gridEntry);
    EXPECT_EQ(end, harness::Finished);
    EXPECT_EQ(phase, 5);
    EXPECT_EQ(menus.page, SinglePlayerPage);
    EXPECT_EQ(challengeProgress[0], Completed);
    std::vector<std::string> saved = harness::readSaveLines();
    // Stops here if the file is short, since the lines below index into it.
    ASSERT_EQ(saved.size(), 38u);
    // Levels 1, 2, 6 and 7 in turn: 2 is completed, 1 open and 0 locked. Level 7 touches level 1
    // only diagonally and stays locked.
    EXPECT_EQ(saved[13], "2");
    EXPECT_EQ(saved[14], "1");
    EXPECT_EQ(saved[18], "1");
    EXPECT_EQ(saved[19], "0");
    // The level's after-shot hook must not stay in place once the level is over.
    EXPECT_EQ(modeHooks.afterShot[ChallengeMode], doNothing);
}

TEST_F(ChallengeGrid, VolumeStepsByTwoAndXOrYLeaves) {
    // Each leave button gets a whole run of its own, because the first press already ends the
    // grid.
    for (int leave : {BtnX, BtnY}) {
        SCOPED_TRACE(leave);
        saveLevels(allLevels(Open));
        std::vector<int> volumes;
        int phase = 0;
        uint64_t mark = 0;
        // Left from the first pass, the count would report the doors as open too early in the
        // second.
        gridSeen = 0;
        harness::RunEnd end = harness::run(
            [&](uint64_t frame) {
                switch (phase) {
                    case 0:
                        if (!gridReady()) break;
                        harness::press(BtnVolDown);
                        mark = frame;
                        phase = 1;
                        break;
                    case 1:
                        // The first sample is taken on the frame after the press, so frames mark +
                        // 1 to mark + 5 give five values. The button is released after the third
                        // is read, and the step from the third to the fourth is left unchecked.
                        volumes.push_back(settings.volume);
                        if (frame == mark + 3) harness::release(BtnVolDown);
                        if (frame == mark + 5) {
                            harness::tap(leave);
                            phase = 2;
                        }
                        break;
                    default: break;
                }
            },
            1000, harness::gridEntry);
        EXPECT_EQ(end, harness::Finished);
        EXPECT_EQ(phase, 2);
        EXPECT_EQ(menus.page, SinglePlayerPage);
        // -2 a frame while held, nothing after the release.
        ASSERT_EQ(volumes.size(), 5u);
        EXPECT_EQ(volumes[0] - volumes[1], 2);
        EXPECT_EQ(volumes[1] - volumes[2], 2);
        EXPECT_EQ(volumes[4], volumes[3]);
        // The next pass writes its save file into a newly made work directory.
        harness::cleanUp();
        harness::makeWorkDir();
    }
}

// Held up from near the top, the grid's volume stops where play's does.
TEST_F(ChallengeGrid, VolumeStopsAtPlaysLimit) {
    saveLevels(allLevels(Open));
    int phase = 0;
    uint64_t mark = 0;
    gridSeen = 0;
    harness::RunEnd end = harness::run(
        [&](uint64_t frame) {
            if (phase == 0 && gridReady()) {
                // From an odd start, steps of two would go 197, 199, 201 and miss 200, so ending
                // on exactly 200 shows that the value is capped.
                settings.volume = settings.buttonVolume = 197;
                harness::press(BtnVolUp);
                mark = frame;
                phase = 1;
            } else if (phase == 1 && frame == mark + 5) {
                harness::release(BtnVolUp);
                harness::tap(BtnX);
                phase = 2;
            }
        },
        1000, harness::gridEntry);
    EXPECT_EQ(end, harness::Finished);
    EXPECT_EQ(phase, 2);
    EXPECT_EQ(settings.volume, 200);
    EXPECT_EQ(settings.buttonVolume, 200);
}

// Level 13 is the middle cell, so all four neighbours exist. They are announced clockwise from the
// top: 8, 14, 18, 12.
TEST_F(ChallengeGrid, LevelThirteenOpensItsFourNeighboursInOrder) {
    std::vector<int> states = allLevels(Locked);
    states[12] = Open;
    saveLevels(states);
    int phase = 0;
    uint64_t pressedAt = 0;
    int moves = 0;
    Uint32 white = 0;
    harness::RunEnd end = harness::run(
        [&](uint64_t frame) {
            white = harness::rgb(255, 255, 255);
            switch (phase) {
                case 0:
                    // Two diagonal steps; each held over two frames moves once.
                    if (pressedAt == 0 && moves == 0 && !gridReady()) break;
                    // Zero in pressedAt means that nothing is held. Each diagonal step adds 6 to
                    // the level, one row and one column, so two of them lead from 1 through 7 to
                    // 13.
                    if (pressedAt == 0) {
                        harness::press(BtnDown);
                        harness::press(BtnRight);
                        pressedAt = frame;
                    } else if (frame == pressedAt + 2) {
                        // One release of the diagonal button ends the step; BtnDown and BtnRight
                        // get no release of their own.
                        harness::release(BtnDownRight);
                        pressedAt = 0;
                        if (++moves == 2) phase = 1;
                    }
                    break;
                case 1:
                    // The cursor: an opaque outline on the cell box of level 13.
                    EXPECT_EQ(harness::pixel(cellX(13), cellY(13) + 20), white);
                    EXPECT_NE(harness::pixel(cellX(1), cellY(1) + 20), white);
                    // This test starts the level with BtnClick and answers with BtnB, where others
                    // use BtnA for both.
                    harness::tap(BtnClick);
                    phase = 2;
                    break;
                case 2:
                    if (gs.goalText == challenges[12].goalText && gs.mode == ChallengeMode) {
                        harness::tap(BtnB);
                        phase = 3;
                    }
                    break;
                case 3:
                    if (playing()) {
                        gs.rules.stats.destroyedTotal = 110;
                        phase = 4;
                    }
                    break;
                case 4:
                    if (lastResultOutcome != NoOutcome) {
                        EXPECT_EQ(lastResultOutcome, 13);
                        // The fourth line starts at 165 + 54 = 219, so with a limit of 221 only
                        // its top three rows are compared.
                        const char* lines[] = {"unlocked level: 8", "unlocked level: 14",
                                               "unlocked level: 18", "unlocked level: 12"};
                        // The last line runs into the hint line below y 222.
                        for (int k = 0; k < 4; ++k)
                            EXPECT_EQ(textMismatches(lines[k], centredX(textWidth(lines[k])), 165 + 18 * k, 221), 0)
                                << lines[k];
                        // Ends the run while the result screen is still up, so phase stays at 4.
                        harness::finish();
                    }
                    break;
                default: break;
            }
        },
        5000, harness::gridEntry);
    EXPECT_EQ(end, harness::Finished);
    EXPECT_EQ(phase, 4);
    for (int level : {8, 14, 18, 12}) EXPECT_EQ(challengeProgress[level - 1], Open) << level;
    EXPECT_EQ(challengeProgress[12], Completed);
    // Level 7 is a diagonal neighbour, and those do not open.
    EXPECT_EQ(challengeProgress[6], Locked);
}

TEST_F(ChallengeGrid, LockedLevelsDoNotStartAndNoDeclines) {
    std::vector<int> states = allLevels(Locked);
    states[0] = Open;
    saveLevels(states);
    int phase = 0;
    uint64_t mark = 0;
    harness::RunEnd end = harness::run(
        [&](uint64_t frame) {
            switch (phase) {
                case 0:
                    if (!gridReady()) break;
                    backdrop.count = 0;
                    // Up and left from level 1 wrap to level 25, which is locked.
                    harness::press(BtnUpLeft);
                    harness::press(BtnUp);
                    harness::press(BtnLeft);
                    mark = frame;
                    phase = 1;
                    break;
                case 1:
                    if (frame == mark + 2) {
                        harness::release(BtnUpLeft);
                        harness::tap(BtnA);
                        mark = frame;
                        phase = 2;
                    }
                    break;
                case 2:
                    // Ten frames give a wrongly accepted press time to show up as a changed mode,
                    // goal text or page.
                    if (frame == mark + 10) {
                        // The cursor brightens the locked cell's red edge.
                        EXPECT_GT(channel(harness::pixel(cellX(25), cellY(25) + 20), 1), 60);
                        EXPECT_EQ(channel(harness::pixel(cellX(24), cellY(24) + 20), 1), 0);
                        EXPECT_EQ(gs.mode, FreePlay);
                        EXPECT_STREQ(gs.goalText, "");
                        EXPECT_EQ(menus.page, ChallengeNumberPage);
                        // Back to level 1 (the diagonal button alone moves nothing).
                        harness::press(BtnDownRight);
                        harness::press(BtnDown);
                        harness::press(BtnRight);
                        mark = frame;
                        phase = 3;
                    }
                    break;
                case 3:
                    if (frame == mark + 2) {
                        harness::release(BtnDownRight);
                        harness::tap(BtnA);
                        phase = 4;
                    }
                    break;
                case 4:
                    if (gs.goalText == challenges[0].goalText && gs.mode == ChallengeMode) {
                        harness::tap(BtnX);  // "No"
                        mark = frame;
                        phase = 5;
                    }
                    break;
                case 5:
                    // Waits for the grid to come back after "No". Declining must leave no outcome,
                    // no progress and no hook behind.
                    if (frame == mark + 15) {
                        EXPECT_EQ(gs.mode, FreePlay);
                        EXPECT_EQ(lastResultOutcome, NoOutcome);
                        EXPECT_EQ(challengeProgress[0], Open);
                        EXPECT_EQ(modeHooks.afterShot[ChallengeMode], doNothing);
                        // The cursor is still on level 1.
                        EXPECT_EQ(harness::pixel(cellX(1), cellY(1) + 20), harness::rgb(255, 255, 255));
                        // Leaves by a quit request instead of a button, which is why the page
                        // checked below differs from the SinglePlayerPage seen after BtnX or
                        // BtnStart.
                        harness::quitEvent();
                        phase = 6;
                    }
                    break;
                default: break;
            }
        },
        3000, harness::gridEntry);
    EXPECT_EQ(end, harness::Finished);
    EXPECT_EQ(phase, 6);
    // The quit request leaves without a transition: the page stays.
    EXPECT_EQ(menus.page, MainPage);
}

// RIGHT still held when a level starts is let go during its goal question;
// the grid it comes back to must not keep moving on its own.
TEST_F(ChallengeGrid, DirectionHeldIntoALevelDoesNotMoveTheCursorAfterIt) {
    saveLevels(allLevels(Open));
    int phase = 0;
    uint64_t mark = 0;
    std::vector<bool> onLevelTwo;
    harness::run(
        [&](uint64_t frame) {
            switch (phase) {
                case 0:
                    if (!gridReady()) break;
                    backdrop.count = 0;
                    // The press and the tap are sent in the same frame. The goal text of index 1
                    // in the next phase confirms that the move came before the start.
                    harness::press(BtnRight);  // steps on to level 2 at once
                    harness::tap(BtnA);
                    phase = 1;
                    break;
                case 1:
                    if (gs.goalText == challenges[1].goalText && gs.mode == ChallengeMode) {
                        // The release arrives while the goal question is up, so the grid is not
                        // there to see it.
                        harness::release(BtnRight);
                        harness::tap(BtnX);  // "No"
                        mark = frame;
                        phase = 2;
                    }
                    break;
                case 2:
                    // Past the doors that bring the grid back.
                    if (frame > mark + 15) {
                        Uint32 white = harness::rgb(255, 255, 255);
                        onLevelTwo.push_back(harness::pixel(cellX(2), cellY(2) + 20) == white);
                        // Twenty frames in a row are sampled, because a direction still taken as
                        // held would move the cursor after a while and not at once.
                        if (onLevelTwo.size() == 20) harness::finish();
                    }
                    break;
                default: break;
            }
        },
        3000, harness::gridEntry);
    // This also fails if the run reaches its frame limit, since the list would then be shorter
    // than 20.
    EXPECT_EQ(onLevelTwo, std::vector<bool>(20, true));
}

// Starts from the menu entry instead of the grid, so there is a real main menu to return to and
// the menu depth can be followed.
TEST_F(ChallengeGrid, QuitToMenuFromALevelReturnsToTheMainMenu) {
    std::vector<int> states = allLevels(Open);
    saveLevels(states);
    int phase = 0;
    int pauseFrames = 0;
    int menuFrames = 0;
    harness::RunEnd end = harness::run(
        [&](uint64_t frame) {
            switch (phase) {
                case 0:
                    if (frame == 1) {
                        menus.page = SinglePlayerPage;
                        menus.item = 0;  // "Challenge Mode"
                        harness::tap(BtnA);
                        phase = 1;
                    }
                    break;
                case 1:
                    if (menus.page == ChallengeNumberPage) {
                        harness::tap(BtnA);
                        phase = 2;
                    }
                    break;
                case 2:
                    // Challenge mode without a running level means that the goal question is
                    // waiting for its answer.
                    if (gs.mode == ChallengeMode && !playing()) {
                        harness::tap(BtnA);
                        phase = 3;
                    }
                    break;
                case 3:
                    if (playing()) {
                        harness::tap(BtnStart);
                        phase = 4;
                    }
                    break;
                case 4:
                    // The pause menu runs inside the menu that started the game, hence depth 2.
                    // The frame count comes last in the condition, so it rises only while the
                    // pause page is up.
                    if (menus.page == PausePage && menuLoopDepth == 2 && ++pauseFrames == 3) {
                        menus.item = 3;  // "Quit to Menu"
                        harness::tap(BtnA);
                        phase = 5;
                    }
                    break;
                case 5:
                    // Depth 1 means that the pause menu, the level and the grid have all returned
                    // to the outer menu.
                    if (menuLoopDepth == 1 && ++menuFrames == 5) harness::finish();
                    break;
                default: break;
            }
        },
        3000, harness::menuEntry);
    EXPECT_EQ(end, harness::Finished);
    EXPECT_EQ(phase, 5);
    EXPECT_EQ(menus.page, MainPage);
    EXPECT_EQ(menus.item, 0);
    // The flag must be down again once the main menu is back.
    EXPECT_FALSE(gameAbandoned);
    EXPECT_EQ(gs.mode, FreePlay);
    EXPECT_EQ(lastResultOutcome, NoOutcome);
}

TEST_F(ChallengeGrid, LastCompletionShowsTheCongratulationsAndCredits) {
    std::vector<int> states = allLevels(Completed);
    // Level 1 is the only one not completed, so winning it completes all 25 and brings on the
    // ending.
    states[0] = Open;
    saveLevels(states);
    int phase = 0;
    uint64_t mark = 0;
    harness::RunEnd end = harness::run(
        [&](uint64_t frame) {
            switch (phase) {
                case 0:
                    if (menus.page == ChallengeNumberPage) {
                        harness::tap(BtnA);
                        harness::tap(BtnA);  // start, then "Yes"
                        phase = 1;
                    }
                    break;
                case 1:
                    if (playing()) {
                        gs.rules.stats.destroyedTotal = 75;
                        phase = 2;
                    }
                    break;
                case 2:
                    if (lastResultOutcome == 1) {
                        harness::tap(BtnA);  // continue: the box follows
                        mark = frame;
                        phase = 3;
                    }
                    break;
                case 3:
                    // A few frames pass so that the message box is up before its OK is pressed.
                    if (frame == mark + 3) {
                        harness::tap(BtnA);  // OK
                        mark = frame;
                        phase = 4;
                    }
                    break;
                case 4:
                    if (frame == mark + 30) {
                        // Still inside the results: the credits wait for SELECT.
                        EXPECT_EQ(gs.mode, ChallengeMode);
                        const char* title = "- Credits -";
                        int w = textWidth(title);
                        EXPECT_LT(textMismatches(title, centredX(w), 2), 10);
                        harness::tap(BtnSelect);
                        phase = 5;
                    }
                    break;
                case 5:
                    // The return to FreePlay shows that SELECT closed the credits and the level
                    // was wound up.
                    if (gs.mode == FreePlay) harness::finish();
                    break;
                default: break;
            }
        },
        5000, harness::gridEntry);
    EXPECT_EQ(end, harness::Finished);
    EXPECT_EQ(phase, 5);
    for (int n = 0; n < 25; ++n) EXPECT_EQ(challengeProgress[n], Completed) << n + 1;
}

}  // namespace
