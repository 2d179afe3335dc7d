#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_mixer.h>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/savefile.h"
#include "app/startup.h"
#include "engine/gamestate.h"
#include "engine/playinput.h"
#include "engine/render.h"
#include "engine/scoring.h"
#include "scenario.h"
#include "modes/modes.h"
#include "platform/platform.h"
#include "ui/draw.h"

namespace {

using EnginePlay = ScenarioTest;

// Kinds 2..6 with no equal neighbours even after column 0 moves down a row;
// (1,0) and (2,0) hold kind 1, so a kind-1 shot into column 0 makes one set.
BlokType patternKind(int c, int r) {
    if (r == 0 && (c == 1 || c == 2)) return 1;
    return 2 + (c + 2 * r) % 5;
}

bool inPlay = false;  // start-up presents frames of its own
int playFrame = 0;

void playEntry() {
    inPlay = false;
    playFrame = 0;
    startUp();
    backdrop.count = 0;  // a black playfield, so cells can be compared exactly
    gs.mode = FreePlay;
    freshBoardView();
    for (int c = 0; c < BoardSize; ++c)
        for (int r = 0; r < BoardSize; ++r) gs.rules.board.kind[c][r] = patternKind(c, r);
    gs.rules.loaded = 1;
    gs.rules.next = 4;
    inPlay = true;
    for (;;) {
        playInputStep();
        renderGameFrame();
        presentFrame();
    }
}

// The region's raw pixels, row by row.
std::vector<Uint32> region(int x1, int y1, int x2, int y2) {
    std::vector<Uint32> v;
    for (int y = y1; y <= y2; ++y)
        for (int x = x1; x <= x2; ++x) v.push_back(harness::pixel(x, y));
    return v;
}

// What a picture looks like drawn on black in the screen's format.
std::vector<Uint32> onBlack(SDL_Surface* picture) {
    SDL_PixelFormat* f = assets.screen->format;
    SDL_Surface* s = SDL_CreateRGBSurface(SDL_SWSURFACE, 16, 16, 16, f->Rmask, f->Gmask, f->Bmask, 0);
    SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, 0, 0, 0));
    blitWhole(picture, s, 0, 0);
    std::vector<Uint32> v;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) v.push_back(((Uint16*)((Uint8*)s->pixels + y * s->pitch))[x]);
    SDL_FreeSurface(s);
    return v;
}

struct Panel {
    std::vector<Uint32> highScore, score, troka, kind1, kind2;
    void grab() {
        highScore = region(246, 22, 314, 33);
        score = region(246, 52, 314, 63);
        troka = region(286, 104, 312, 116);
        kind1 = region(286, 124, 312, 136);
        kind2 = region(286, 143, 312, 155);
    }
};

TEST_F(EnginePlay, ScoringShotInFreePlay) {
    Panel before, after;
    std::vector<std::vector<Uint32>> cellFrames;  // cell (0,0) from the frame the set is found
    std::vector<std::vector<Uint32>> explosionLooks;
    Uint32 nextCentre = 0, boardCentreOfNextKind = 0;
    int phase = 0;
    harness::RunEnd end = harness::run(
        [&](uint64_t) {
            if (!inPlay) return;
            if (phase == 0 && ++playFrame == 2) {
                before.grab();
                harness::tap(BtnA);
                phase = 1;
            } else if (phase == 1 && gs.lastShot.setCount == 1) {
                cellFrames.push_back(region(40, 40, 55, 55));
                if (cellFrames.size() == 16) {
                    phase = 2;
                }
            } else if (phase == 2 && gs.shooter.ready) {
                after.grab();
                if (getenv("TROKA_SHOTS")) harness::saveScreen(std::string(getenv("TROKA_SHOTS")) + "/engine_after.bmp");
                for (SDL_Surface* p : assets.explosionFrames) explosionLooks.push_back(onBlack(p));
                nextCentre = harness::pixel(272 + 8, 78 + 8);
                for (int c = 0; c < BoardSize; ++c)
                    for (int r = 0; r < BoardSize; ++r)
                        if (gs.rules.board.kind[c][r] == gs.rules.next)
                            boardCentreOfNextKind = harness::pixel(cellHome(c) + 8, cellHome(r) + 8);
                harness::finish();
            }
        },
        1000, playEntry);
    ASSERT_EQ(end, harness::Finished);

    // The shot blok went into row 0 and exploded with (1,0) and (2,0); the
    // column moved down a row and its bottom blok was knocked off.
    for (int c = 0; c < 3; ++c) EXPECT_EQ(gs.rules.board.kind[c][0], 0) << c;
    for (int r = 1; r < BoardSize; ++r) EXPECT_EQ(gs.rules.board.kind[0][r], patternKind(0, r - 1)) << r;
    EXPECT_EQ(gs.rules.scores[1], 3);
    EXPECT_EQ(records.overallHighScore, 3);
    EXPECT_EQ(gs.rules.stats.destroyedByKind[0], 3);
    EXPECT_EQ(gs.rules.stats.shotsFired, 1);
    EXPECT_EQ(gs.rules.loaded, 4);
    EXPECT_EQ(gs.rules.kindCounts[0], 3);
    ASSERT_NE(assets.explosionSound, nullptr);
    EXPECT_TRUE(Mix_Playing(explosionChannel));

    // Twelve explosion pictures on consecutive frames, then nothing.
    ASSERT_EQ(cellFrames.size(), 16u);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(cellFrames[i], explosionLooks[i]) << "frame " << i;
    std::vector<Uint32> black(256, harness::rgb(0, 0, 0));
    for (int i = 12; i < 16; ++i) EXPECT_EQ(cellFrames[i], black) << "frame " << i;

    // The numbers that changed are redrawn where they belong; the others stay.
    EXPECT_NE(before.highScore, after.highScore);
    EXPECT_NE(before.score, after.score);
    EXPECT_NE(before.troka, after.troka);
    EXPECT_NE(before.kind1, after.kind1);
    EXPECT_EQ(before.kind2, after.kind2);
    EXPECT_EQ(nextCentre, boardCentreOfNextKind);
}

TEST_F(EnginePlay, PanelsOfTheOtherModes) {
    std::vector<Uint32> noMissHigh, freePlayHigh;
    Uint32 boxAt[10] = {};
    std::vector<Uint32> plainPanel, playerRows[3], playersCounterArea;
    harness::RunEnd end = harness::run(
        [&](uint64_t) {
            if (!inPlay || ++playFrame != 2) return;
            // No-Miss shows its own record where Free Play shows the overall one.
            records.noMissHighScore = 777;
            records.overallHighScore = 5;
            gs.mode = NoMiss;
            renderGameFrame();
            noMissHigh = region(246, 22, 314, 33);
            records.noMissHighScore = 5;
            records.overallHighScore = 777;
            gs.mode = FreePlay;
            renderGameFrame();
            freePlayHigh = region(246, 22, 314, 33);

            gs.mode = FixedTimer;
            for (int left = 0; left < 10; ++left) {
                gs.countdown = left;
                renderGameFrame();
                boxAt[left] = harness::pixel(300, 20);
            }

            // The bare panel picture, to tell drawn rows from empty ones.
            blitRegion(assets.panelBackground, assets.screen, 0, 0, 240, 0, 80, 240);
            plainPanel = region(250, 177, 314, 234);
            gs.mode = MultiPlayer;
            gs.rules.playerCount = 3;
            gs.rules.currentPlayer = 2;
            gs.rules.scores[1] = 11, gs.rules.scores[2] = 22, gs.rules.scores[3] = 33;
            renderGameFrame();
            for (int i = 0; i < 3; ++i) playerRows[i] = region(256, 122 + 19 * i, 314, 137 + 19 * i);
            playersCounterArea = region(250, 177, 314, 234);
            gs.mode = FreePlay;
            harness::finish();
        },
        200, playEntry);
    ASSERT_EQ(end, harness::Finished);

    EXPECT_EQ(noMissHigh, freePlayHigh);
    for (int left = 0; left < 10; ++left) {
        Uint8 r, g, b;
        SDL_GetRGB(boxAt[left], assets.screen->format, &r, &g, &b);
        bool red = left % 2 == 0 && left <= 8;
        EXPECT_GT(r, 150) << left;
        if (red) {
            EXPECT_LT(g, 110) << left;
        } else {
            EXPECT_GT(g, 150) << left;
        }
    }
    // Three player rows differ from each other; the fourth place and the
    // per-kind counters of the other panels are not drawn.
    EXPECT_NE(playerRows[0], playerRows[1]);
    EXPECT_NE(playerRows[1], playerRows[2]);
    EXPECT_EQ(playersCounterArea, plainPanel);
}

}  // namespace
