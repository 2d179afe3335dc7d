// The intro and the High Scores screen, run headless.
#include <gtest/gtest.h>

#include <SDL_mixer.h>
#include <cstring>
#include <string>
#include <vector>

#include "app/savefile.h"
#include "app/startup.h"
#include "scenario.h"
#include "platform/platform.h"
#include "ui/draw.h"
#include "ui/menuloop.h"
#include "ui/menus.h"
#include "ui/screens.h"

using harness::samePixels;

namespace {

using Screens = ScenarioTest;

// Whole program. The button goes in during the first fade, long before the
// intro reads events; a skip button is read in the first title frame, so the
// doors (8 frames) and their opening (16) follow the music at once.
TEST_F(Screens, IntroSkipsToTheDoorsOnlyForFaceButtons) {
    struct Case {
        int button;
        bool skips;
    } cases[] = {{BtnA, true}, {BtnStart, true}, {BtnUp, false}, {BtnL, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        uint64_t musicFrame = 0, menuFrame = 0;
        bool doorsPainted = false;
        harness::run(
            [&](uint64_t frame) {
                if (frame == 1) harness::tap(c.button);
                if (!musicFrame && Mix_PlayingMusic()) musicFrame = frame;
                // Without a skip the title waits for any button.
                if (musicFrame && frame == musicFrame + 60) harness::tap(BtnB);
                if (menuLoopDepth == 1) {
                    menuFrame = frame;
                    doorsPainted = !samePixels(assets.doorLeft, "data/12.png") &&
                                   !samePixels(assets.doorRight, "data/13.png");
                    harness::finish();
                }
            },
            2000);
        ASSERT_GT(musicFrame, 104u) << "four 26-frame fades come first";
        ASSERT_GT(menuFrame, 0u);
        // Not skipped: the title frame that reads B is still shown, then the
        // doors close (8) and open (16).
        if (c.skips)
            EXPECT_EQ(menuFrame - musicFrame, 24u);
        else
            EXPECT_EQ(menuFrame - (musicFrame + 60), 1u + 24u + 1u);
        EXPECT_EQ(menus.page, MainPage);
        EXPECT_TRUE(doorsPainted);
        harness::cleanUp();
        harness::makeWorkDir();
        menuLoopDepth = 0;
    }
}

TEST_F(Screens, IntroBlinksPressBOnAnOffCycleOf66Frames) {
    // "Press B" sits at (130, 212) and below; nothing else is drawn there
    // once the backdrop is empty.
    std::vector<bool> shown;
    uint64_t musicFrame = 0;
    harness::run(
        [&](uint64_t frame) {
            if (!musicFrame && Mix_PlayingMusic()) {
                musicFrame = frame;
                backdrop.count = 0;
            }
            if (!musicFrame) return;
            shown.push_back(harness::countNot(125, 212, 200, 230, harness::rgb(0, 0, 0)) > 0);
            if (shown.size() == 5 + 140) harness::finish();
        },
        2000);
    // Title loop frames only: 49 on, 17 off.
    std::vector<bool> loop(shown.begin() + 5, shown.end());
    size_t firstOff = 0;
    while (firstOff < loop.size() && loop[firstOff]) ++firstOff;
    ASSERT_LT(firstOff + 66, loop.size());
    for (size_t i = firstOff; i < firstOff + 17; ++i) EXPECT_FALSE(loop[i]) << i;
    for (size_t i = firstOff + 17; i < firstOff + 66; ++i) EXPECT_TRUE(loop[i]) << i;
    EXPECT_FALSE(loop[firstOff + 66]);
}

void setRecords() {
    records.overallHighScore = 1234;
    records.bestShotScore = 56;
    records.longestRelTime = 789;
    records.noMissHighScore = 4321;
    records.mostSetsInShot = 3;
    records.mostBloksInShot = 17;
    records.relTimerHighScore = 999;
    records.fixedTimerHighScore = 2048;
}

TEST_F(Screens, HighScoresListsTheRecordsAndSelectZeroesThemWithoutWriting) {
    const char* expected[8] = {
        "Overall High Score: 1234",        "Highest Score in 1 Shot: 56",
        "Longest Time In Rel.Timer: 789",  "HighScore without Missing: 4321",
        "Most Sets in 1 Shot: 3",          "Most Bloks in 1 Shot: 17",
        "Highscore in Rel.Timer: 999",     "Highscore in Fixed Timer:  2048",
    };
    const int xs[8] = {57, 34, 21, 25, 55, 51, 48, -1};
    int differing = -1;
    std::vector<std::string> fileBefore;
    int writesBefore = 0;
    bool backOnMenu = false;
    harness::run(
        [&](uint64_t frame) {
            if (frame == 1) {
                setRecords();
                backdrop.count = 0;
                menus.item = 2;  // "High Scores"
                harness::tap(BtnA);
            }
            if (frame == 40) {
                // Draw what the rows should show onto black and compare the rows' band.
                SDL_Surface* s = harness::screen();
                SDL_Surface* want = SDL_ConvertSurface(s, s->format, SDL_SWSURFACE);
                SDL_FillRect(want, nullptr, 0);
                for (int i = 0; i < 8; ++i) {
                    int x = xs[i] >= 0 ? xs[i] : centredX(textWidthLarge("Highscore in Fixed Timer:  "));
                    drawTextLarge(want, expected[i], x, 30 + 24 * i + 4, 255, 255, 255);
                }
                differing = 0;
                for (int y = 36; y < 220; ++y)
                    differing += std::memcmp((Uint8*)s->pixels + y * s->pitch,
                                             (Uint8*)want->pixels + y * want->pitch, 640) != 0;
                SDL_FreeSurface(want);
                fileBefore = harness::readSaveLines();
                writesBefore = saveWriteCount;
                harness::tap(BtnSelect);
            }
            if (frame == 80) {
                backOnMenu = menus.page == MainPage && menuLoopDepth == 1;
                harness::finish();
            }
        },
        200, harness::menuEntry);
    EXPECT_EQ(differing, 0);
    EXPECT_TRUE(backOnMenu);
    const Records zero;
    EXPECT_EQ(std::memcmp(&records, &zero, sizeof records), 0);
    EXPECT_EQ(saveWriteCount, writesBefore);
    EXPECT_EQ(harness::readSaveLines(), fileBefore);
}

TEST_F(Screens, HighScoresKeepsTheRecordsOnLeavingWithB) {
    harness::run(
        [&](uint64_t frame) {
            if (frame == 1) {
                setRecords();
                menus.item = 2;
                harness::tap(BtnA);
            }
            if (frame == 40) harness::tap(BtnL);  // a new track, still on the screen
            if (frame == 45) harness::tap(BtnB);
            if (frame == 80) harness::finish();
        },
        200, harness::menuEntry);
    EXPECT_EQ(records.overallHighScore, 1234);
    EXPECT_EQ(menus.page, MainPage);
}

}  // namespace
