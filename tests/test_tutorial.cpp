// The tutorial: its messages, and its pages run headless from the menu.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "app/savefile.h"
#include "engine/gamestate.h"
#include "harness.h"
#include "modes/tutorial.h"
#include "platform/platform.h"
#include "ui/draw.h"
#include "ui/menuloop.h"
#include "ui/menus.h"

namespace {

// Checks the tutorial in two ways: its message tables are compared as text, then its pages are run
// headless from the menu. Each run gives harness::run a callback that gets the frame number,
// watches globals such as tutorialLine1, tutorialPageIndex and gs, and sends buttons in answer.
// The longer scripts keep their place with a phase number and the frame of their last action. A
// callback has to reach harness::finish within the frame limit, so a script that gets stuck shows
// up as a wrong end value.
TEST(TutorialTexts, BlanksAndButtonCharactersAsWritten) {
    struct Case {
        const char* text;
        const char* expected;
    } cases[] = {
        {tutorialPage1[1].line1, "In the game, [ ~ { `  will move the blok,  "},
        {tutorialPage1[1].line2, "and ; < > *  will fire.  Press ; <"},
        {tutorialPage1[2].line1, "In the tutorial,  ; <  will go to the next"},
        {tutorialPage1[2].line2, "message.  Using > * [ ~ { ` , you can control"},
        {tutorialPage1[3].line2, " and R or L will skip to another song.  "},
        {tutorialPage2[8].line1, "THe more times you miss, the more "},
        {tutorialPage2[7].line2, "you'll start to lose points."},
        {tutorialPage3[5].line1, "or Rel. Timer, YOu start with 20 "},
        {tutorialPage3[5].line2, "seconds. Whenever you score points, "},
        {tutorialPage3[6].line1, "some time is added to the clock.  "},
        {tutorialPage3[8].line2, ""},
        {tutorialPage3[9].line2, "blok, and nothing explodes, you lose.  "},
        {tutorialPage4[0].line1, "Thats it,"},
        {tutorialPage4[0].line2, "Have fun!"},
    };
    // Compared character by character, so a lost trailing blank or a changed button character
    // fails.
    for (const Case& c : cases) EXPECT_STREQ(c.text, c.expected);
    // Every message has both lines; only page 3's ninth has an empty second one.
    struct Page {
        const TutorialMessage* messages;
        int count;
    } pages[] = {{tutorialPage1, 5}, {tutorialPage2, 9}, {tutorialPage3, 10}, {tutorialPage4, 1}};
    // Counted over all 25 messages. The table above already holds page 3's index 8 to an empty
    // second line, so a total of one rules out another.
    int emptyLines = 0;
    for (const Page& p : pages)
        for (int i = 0; i < p.count; ++i) {
            // These two end the test before strlen or the index below could read through a null
            // pointer.
            ASSERT_NE(p.messages[i].line1, nullptr);
            ASSERT_NE(p.messages[i].line2, nullptr);
            EXPECT_GT(std::strlen(p.messages[i].line1), 0u);
            emptyLines += p.messages[i].line2[0] == 0 ? 1 : 0;
        }
    EXPECT_EQ(emptyLines, 1);
}

struct Tutorial : ::testing::Test {
    void SetUp() override {
        harness::makeWorkDir();
        menuLoopDepth = 0;
        // Empty strings and not null: the callbacks read tutorialLine1[0] and may do so before a
        // message is up.
        tutorialLine1 = tutorialLine2 = "";
    }
    // harness::finish stops a run inside the menu loop, with the depth still counted. Without the
    // reset that count would carry over into whatever runs next.
    void TearDown() override {
        harness::cleanUp();
        menuLoopDepth = 0;
        tutorialLine1 = tutorialLine2 = "";
    }

    // From the menu: the "Tutorial" item of the single-player page.
    static void startFromMenu() {
        // Page and item are set directly, so no cursor moves are needed. Only the A press goes
        // through the input, for the menu to read on a later frame.
        menus.page = SinglePlayerPage;
        menus.item = 4;
        harness::tap(BtnA);
    }
    // Compares pointers, not text: true only while the shown line is the very string held in the
    // table.
    static bool showing(const TutorialMessage& m) { return tutorialLine1 == m.line1; }
};

// START leaves a whole page, whichever message is up, so four presses lead through pages 0 to 3
// and back to the menu.
TEST_F(Tutorial, StartFourTimesRunsThroughTheMenu) {
    std::vector<int> pagesSeen;
    int phase = 0;
    int menuFrames = 0;
    harness::RunEnd end = harness::run(
        [&](uint64_t frame) {
            if (frame == 1) startFromMenu();
            if (phase == 0 && showing(tutorialPage1[0])) {
                // All four are sent in one frame and wait in the queue. Each page has to take just
                // one of them, or a page would be missing from pagesSeen.
                for (int i = 0; i < 4; ++i) harness::tap(BtnStart);
                phase = 1;
            }
            if (phase == 1) {
                if (tutorialLine1[0] != 0) {
                    // A page stays up for many frames, so its index is noted only when it differs
                    // from the last one noted.
                    if (pagesSeen.empty() || pagesSeen.back() != tutorialPageIndex)
                        pagesSeen.push_back(tutorialPageIndex);
                } else if (menus.page == MainPage && ++menuFrames == 5) {
                    // menus.page can be MainPage while the tutorial is still up, so the empty line
                    // is what tells that it has ended. Five such frames show that the menu really
                    // goes on running.
                    harness::finish();
                }
            }
        },
        2000, harness::menuEntry);
    EXPECT_EQ(end, harness::Finished);
    EXPECT_EQ(pagesSeen, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(tutorialPageIndex, 0);
    EXPECT_EQ(menus.page, MainPage);
    EXPECT_EQ(menus.item, 0);
    // The tutorial came back to the loop that started it; a second loop nested inside the first
    // would make this 2.
    EXPECT_EQ(menuLoopDepth, 1);
}

// The board is copied once at the first message of each page, and the copies of neighbouring pages
// are compared.
TEST_F(Tutorial, EveryPageButTheLastDealsAFreshBoard) {
    const TutorialMessage* firsts[] = {tutorialPage1, tutorialPage2, tutorialPage3, tutorialPage4};
    std::vector<std::vector<int>> boards;
    harness::RunEnd end = harness::run(
        [&](uint64_t frame) {
            if (frame == 1) startFromMenu();
            // The number of boards taken so far is also the index of the page awaited next, so a
            // page already copied cannot match again.
            size_t page = boards.size();
            if (page < 4 && showing(firsts[page][0]) && tutorialPageIndex == (int)page) {
                std::vector<int> kinds;
                for (int c = 0; c < BoardSize; ++c)
                    for (int r = 0; r < BoardSize; ++r) kinds.push_back(gs.rules.board.kind[c][r]);
                boards.push_back(kinds);
                harness::tap(BtnStart);
            }
            if (boards.size() == 4 && menus.page == MainPage && tutorialLine1[0] == 0) harness::finish();
        },
        2000, harness::menuEntry);
    EXPECT_EQ(end, harness::Finished);
    ASSERT_EQ(boards.size(), 4u);
    EXPECT_NE(boards[1], boards[0]);
    EXPECT_NE(boards[2], boards[1]);
    // The last page goes on with the board page 3 was dealt.
    EXPECT_EQ(boards[3], boards[2]);
}

// A, B and a quit event move on to the next message; SELECT, L, R and a diagonal do not. Each
// phase sends input, notes the frame in mark and checks the result a few frames later.
TEST_F(Tutorial, WhatAdvancesAMessageAndWhatDoesNot) {
    int phase = 0;
    uint64_t mark = 0;
    harness::RunEnd end = harness::run(
        [&](uint64_t frame) {
            // True on exactly one frame, so each check and each press happens once. With mark at
            // 1, after(40) is frame 41.
            auto after = [&](int n) { return frame == mark + n; };
            switch (phase) {
                case 0:
                    if (frame == 1) {
                        startFromMenu();
                        harness::tap(BtnB);  // read before page 1 is up: dropped
                        mark = frame;
                        phase = 1;
                    }
                    break;
                case 1:
                    if (after(40)) {
                        // Still the first message, so the early B was not kept for it.
                        EXPECT_TRUE(showing(tutorialPage1[0])) << tutorialLine1;
                        harness::tap(BtnA);
                        mark = frame;
                        phase = 2;
                    }
                    break;
                case 2:
                    if (after(3)) {
                        EXPECT_TRUE(showing(tutorialPage1[1])) << tutorialLine1;
                        harness::tap(BtnSelect);
                        harness::tap(BtnL);
                        harness::tap(BtnR);
                        harness::tap(BtnUpLeft);
                        mark = frame;
                        phase = 3;
                    }
                    break;
                case 3:
                    // Ten frames leave time for all four presses to be read before the message is
                    // found unchanged.
                    if (after(10)) {
                        EXPECT_TRUE(showing(tutorialPage1[1])) << tutorialLine1;
                        EXPECT_EQ(menus.page, MainPage);
                        harness::quitEvent();
                        mark = frame;
                        phase = 4;
                    }
                    break;
                case 4:
                    // mark stays put through this phase, so 3, 6 and 9 all count from the quit
                    // event.
                    if (after(3)) {
                        EXPECT_TRUE(showing(tutorialPage1[2])) << tutorialLine1;
                        harness::tap(BtnA);
                    } else if (after(6)) {
                        EXPECT_TRUE(showing(tutorialPage1[3]));
                        harness::tap(BtnB);
                    } else if (after(9)) {
                        // Index 4 is page 1's last message, so the next A leads to page 2. A
                        // failed ASSERT only leaves this callback: the phase stays at 4 and the
                        // run goes on to its frame limit.
                        ASSERT_TRUE(showing(tutorialPage1[4]));
                        harness::tap(BtnA);
                        phase = 5;
                    }
                    break;
                case 5:
                    // Page 2's doors are closing; this press is waiting when its
                    // first message is drawn, and passes over it.
                    if (tutorialPageIndex == 1) {
                        harness::tap(BtnA);
                        mark = frame;
                        phase = 6;
                    }
                    break;
                case 6:
                    // Waited for rather than checked at a set frame, since the doors have to
                    // finish first.
                    if (showing(tutorialPage2[1])) {
                        EXPECT_STREQ(tutorialLine2, tutorialPage2[1].line2);
                        phase = 7;
                        harness::finish();
                    }
                    if (after(60)) FAIL() << "page 2 stayed on " << tutorialLine1;
                    break;
                default: break;
            }
        },
        2000, harness::menuEntry);
    EXPECT_EQ(end, harness::Finished);
    EXPECT_EQ(phase, 7);
}

// The text band lies on the edge away from the shooter: at the bottom while the shooter is on top,
// at the top while it is at the bottom.
TEST_F(Tutorial, BandFollowsTheShooterAndShotsScore) {
    int phase = 0;
    uint64_t mark = 0;
    std::vector<int> volumes;
    harness::RunEnd end = harness::run(
        [&](uint64_t frame) {
            const Uint32 white = harness::rgb(255, 255, 255);
            auto after = [&](int n) { return frame == mark + n; };
            switch (phase) {
                case 0:
                    if (frame == 1) startFromMenu();
                    if (showing(tutorialPage1[0])) {
                        mark = frame;
                        phase = 1;
                    }
                    break;
                case 1:
                    // Empties the backdrop two frames before pixels are read, so that none of its
                    // particles can colour a sampled point.
                    if (after(20)) backdrop.count = 0;
                    if (after(22)) {
                        ASSERT_EQ(gs.shooter.side, Top);
                        EXPECT_EQ(harness::pixel(160, 201), white);
                        EXPECT_EQ(harness::pixel(1, 220), white);
                        EXPECT_NE(harness::pixel(160, 1), white);
                        // Some of line 1 and line 2 in white.
                        EXPECT_GT(harness::countNot(3, 204, 300, 218, white), 0);
                        // The area is 298 columns (3 to 300) by 15 rows (204 to 218), 4470 pixels.
                        // Fewer than that not white means some are white; more than none means it
                        // is not filled with white.
                        EXPECT_LT(harness::countNot(3, 204, 300, 218, white), 298 * 15);
                        EXPECT_LT(harness::countNot(3, 222, 300, 236, white), 298 * 15);
                        harness::press(BtnDown);
                        mark = frame;
                        phase = 2;
                    }
                    break;
                case 2:
                    if (after(2)) harness::release(BtnDown);
                    if (after(4)) {
                        ASSERT_EQ(gs.shooter.side, Bottom);
                        EXPECT_EQ(harness::pixel(160, 1), white);
                        EXPECT_EQ(harness::pixel(160, 39), white);
                        EXPECT_NE(harness::pixel(160, 201), white);
                        EXPECT_LT(harness::countNot(3, 4, 300, 18, white), 298 * 15);
                        harness::tap(BtnX);
                        mark = frame;
                        phase = 3;
                    }
                    break;
                case 3:
                    // A shot's flight has no set length here, so the script waits until it is
                    // counted and the shooter is loaded again.
                    if (gs.rules.stats.shotsFired == 1 && gs.shooter.ready) {
                        // Scored as in Free Play: points, or a counted miss.
                        EXPECT_TRUE(gs.rules.scores[1] > 0 || gs.rules.missPenalty == 1);
                        // X fires without moving the message on.
                        EXPECT_TRUE(showing(tutorialPage1[0]));
                        harness::press(BtnUp);
                        mark = frame;
                        phase = 4;
                    }
                    break;
                case 4:
                    if (after(2)) harness::release(BtnUp);
                    if (after(4)) {
                        ASSERT_EQ(gs.shooter.side, Top);
                        EXPECT_EQ(harness::pixel(160, 201), white);
                        EXPECT_NE(harness::pixel(160, 1), white);
                        harness::press(BtnVolUp);
                        mark = frame;
                        phase = 5;
                    }
                    break;
                case 5:
                    // The first sample is from mark + 1, so volumes[i] belongs to frame mark + 1 +
                    // i. The button is released after the fourth sample, and the eighth is the
                    // last.
                    if (frame > mark) volumes.push_back(settings.volume);
                    if (after(4)) harness::release(BtnVolUp);
                    if (after(8)) harness::finish();
                    break;
                default: break;
            }
        },
        3000, harness::menuEntry);
    EXPECT_EQ(end, harness::Finished);
    EXPECT_EQ(phase, 5);
    // +2 a frame while held, nothing after the release.
    ASSERT_EQ(volumes.size(), 8u);
    EXPECT_EQ(volumes[1] - volumes[0], 2);
    EXPECT_EQ(volumes[3] - volumes[2], 2);
    // Index 4 is the first frame after the release, index 7 the last one sampled.
    EXPECT_EQ(volumes[7], volumes[4]);
}

}  // namespace
