/*
 * Checks the 16-bit drawing helpers by their pixels: blending of boxes, horizontal centring, and a
 * backdrop of particles that come nearer frame by frame. A fixture supplies a 320 by 240 surface;
 * blendBox takes it as an argument, while the tests that draw the backdrop install it as
 * assets.screen. Backdrop, palette and assets are globals, so the fixture puts them back after
 * each test.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "app/startup.h"
#include "ui/draw.h"

namespace {

// A 16-bit RGB565 surface standing in for the screen.
struct Surface16 : ::testing::Test {
    SDL_Surface* s = nullptr;
    void SetUp() override {
        s = SDL_CreateRGBSurface(SDL_SWSURFACE, 320, 240, 16, 0xF800, 0x07E0, 0x001F, 0);
        ASSERT_NE(s, nullptr);
        SDL_FillRect(s, nullptr, 0);
    }
    void TearDown() override {
        // The global pointer is dropped before the surface is freed, so that it does not dangle
        // into later tests.
        if (assets.screen == s) assets.screen = nullptr;
        SDL_FreeSurface(s);
        backdrop.count = 0;
        setBackdropFullScreen();
        palette = Palette{};
    }
    // The pitch is in bytes, so the row offset is added before the cast to 16-bit pixels. Nothing
    // checks bounds: x and y must lie on the surface.
    Uint16 at(int x, int y) { return ((Uint16*)((Uint8*)s->pixels + y * s->pitch))[x]; }
    void set(int x, int y, Uint16 v) { ((Uint16*)((Uint8*)s->pixels + y * s->pitch))[x] = v; }
    // Counting over the whole surface catches stray pixels that a look at single points would
    // miss.
    int changed(Uint16 background) {
        int n = 0;
        for (int y = 0; y < s->h; ++y)
            for (int x = 0; x < s->w; ++x) n += at(x, y) != background;
        return n;
    }
};

using BlendBox = Surface16;

TEST_F(BlendBox, AlphaZeroLeavesPixelsAlone) {
    SDL_FillRect(s, nullptr, 0x1234);
    blendBox(s, 0, 0, 319, 239, 0xFFFF, 0);
    EXPECT_EQ(changed(0x1234), 0);
}

// Each channel moves by difference * alpha / 256, rounded down. In the last case red falls from 31
// at alpha 64: -7.75 becomes -8 and leaves 23, while blue rises by 7.75, cut to 7.
TEST_F(BlendBox, MixesEachChannelByItsMask) {
    struct Case {
        Uint16 pixel, colour;
        Uint8 alpha;
        Uint16 expected;
    } cases[] = {
        // Rising channels move alpha/256 of the way.
        {0x0000, 0xFFFF, 128, (Uint16)((15 << 11) | (31 << 5) | 15)},
        // Falling channels keep to their field: the borrow is masked off, and
        // the step rounds away from the old value.
        {0xFFFF, 0x0000, 128, (Uint16)((15 << 11) | (31 << 5) | 15)},
        // Alpha 255 gets within one step of the colour.
        {0x0000, 0xFFFF, 255, (Uint16)((30 << 11) | (62 << 5) | 30)},
        {0xFFFF, 0x0000, 255, 0x0000},
        // Mixed directions in one pixel.
        {(Uint16)(31 << 11), 0x001F, 64, (Uint16)((23 << 11) | 7)},
    };
    for (const Case& c : cases) {
        set(5, 5, c.pixel);
        blendBox(s, 5, 5, 5, 5, c.colour, c.alpha);
        EXPECT_EQ(at(5, 5), c.expected) << std::hex << c.pixel << " -> " << c.colour << " a" << std::dec
                                        << (int)c.alpha;
    }
}

TEST_F(BlendBox, CornersIncludedAndEmptyBoxesDrawNothing) {
    blendBox(s, 10, 10, 10, 10, 0xFFFF, 200);
    EXPECT_EQ(changed(0), 1);
    EXPECT_NE(at(10, 10), 0);
    // A right or bottom edge that lies before the left or top one makes the box empty; the corners
    // are not swapped.
    blendBox(s, 20, 20, 19, 30, 0xFFFF, 200);
    blendBox(s, 20, 20, 30, 19, 0xFFFF, 200);
    EXPECT_EQ(changed(0), 1);
    SDL_FillRect(s, nullptr, 0);
    // Columns 2 to 4 and rows 3 to 5, both ends included: 3 * 3 = 9 pixels.
    blendBox(s, 2, 3, 4, 5, 0xFFFF, 200);
    EXPECT_EQ(changed(0), 9);
}

TEST_F(BlendBox, ClipsToTheSurface) {
    // Clipping leaves 0 to 2 on each axis, 9 pixels; the box starting at 318, 238 keeps 2 by 2.
    blendBox(s, -5, -5, 2, 2, 0xFFFF, 255);
    EXPECT_EQ(changed(0), 9);
    SDL_FillRect(s, nullptr, 0);
    blendBox(s, 318, 238, 400, 300, 0xFFFF, 255);
    EXPECT_EQ(changed(0), 4);
    SDL_FillRect(s, nullptr, 0);
    blendBox(s, 400, 10, 500, 20, 0xFFFF, 255);
    blendBox(s, -30, -30, -1, -1, 0xFFFF, 255);
    EXPECT_EQ(changed(0), 0);
}

// The result is (320 - width) / 2. For 321 that is -1 / 2, which integer division turns into 0,
// not -1.
TEST(Centring, TruncatesTowardZero) {
    EXPECT_EQ(centredX(300), 10);
    EXPECT_EQ(centredX(301), 9);
    EXPECT_EQ(centredX(321), 0);
    EXPECT_EQ(centredX(322), -1);
    EXPECT_EQ(centredX(0), 160);
}

using BackdropTest = Surface16;

TEST_F(BackdropTest, CapacityFollowsThePreset) {
    // Asks for far more than fits, so the count shows the cap. The full-screen preset has to be in
    // force already, as the test does not set it.
    refillBackdrop(100000);
    EXPECT_EQ(backdrop.count, 15360);
    setBackdropBoardArea();
    refillBackdrop(100000);
    EXPECT_EQ(backdrop.count, 11520);
    // A refill replaces the count, here 11520 by 10, whereas addParticles adds to it.
    refillBackdrop(10);
    addParticles(5);
    EXPECT_EQ(backdrop.count, 15);
}

TEST_F(BackdropTest, SpawnStaysWithinTheSpread) {
    std::srand(7);
    setBackdropFullScreen();
    for (int i = 0; i < 2000; ++i) {
        Particle p{};
        // At its starting depth of 100 the spread just covers the screen: -16000 / 100 + 160 = 0
        // and 15999 / 100 + 160 = 319.
        spawnParticle(p);
        ASSERT_GE(p.x, -16000);
        ASSERT_LT(p.x, 16000);
        ASSERT_GE(p.y, -12000);
        ASSERT_LT(p.y, 12000);
        ASSERT_EQ(p.depth, 100);
        ASSERT_TRUE(p.speed == 1 || p.speed == 2);
        ASSERT_TRUE(p.kind >= 1 && p.kind <= 6);
    }
}

TEST_F(BackdropTest, ProjectsTruncatingAndGrowsWithNearness) {
    assets.screen = s;
    for (int k = 1; k <= 6; ++k) palette.kind[k] = 0xF800;
    setBackdropFullScreen();
    backdrop.count = 2;
    // -150 / 100 truncates to -1: drawn at x 159.
    backdrop.particles[0] = Particle{-150, 0, 101, 1, 3};
    // Near enough for the plus sign.
    backdrop.particles[1] = Particle{4000, 4000, 41, 1, 3};
    // Depth drops by the speed before projecting, so 101 is drawn at 100. The second point is
    // drawn at 40, and 4000 / 40 puts it 100 pixels from the centre, at 260, 220.
    drawBackdrop();
    EXPECT_EQ(at(159, 120), 0xF800);
    EXPECT_EQ(at(158, 120), 0);  // depth 100: a single pixel
    EXPECT_EQ(backdrop.particles[0].depth, 100);
    int sx = 160 + 4000 / 40, sy = 120 + 4000 / 40;
    for (auto [dx, dy] : {std::pair{0, 0}, {0, -1}, {-1, 0}, {1, 0}, {0, 1}}) EXPECT_EQ(at(sx + dx, sy + dy), 0xF800);
    EXPECT_EQ(changed(0), 6);
}

TEST_F(BackdropTest, EdgePointsRespawnUndrawn) {
    assets.screen = s;
    for (int k = 1; k <= 6; ++k) palette.kind[k] = 0xF800;
    setBackdropFullScreen();
    // Column 0 counts as outside, so a point projecting exactly there is replaced, like one past
    // the bottom.
    backdrop.count = 2;
    backdrop.particles[0] = Particle{-16000, 0, 101, 1, 1};  // sx = 0
    backdrop.particles[1] = Particle{0, 12000, 101, 1, 1};   // sy = 240
    std::srand(3);
    drawBackdrop();
    EXPECT_EQ(changed(0), 0);
    EXPECT_EQ(backdrop.particles[0].depth, 100);
    EXPECT_EQ(backdrop.particles[1].depth, 100);
}

TEST_F(BackdropTest, ExhaustedPointRespawnsAndDrawsInTheSameFrame) {
    assets.screen = s;
    // All kinds share one colour, because a respawned point gets a random kind.
    for (int k = 1; k <= 6; ++k) palette.kind[k] = 0x07E0;
    setBackdropFullScreen();
    backdrop.count = 1;
    // Depth 1 less speed 2 is below zero and cannot be projected, so the point is replaced. The
    // new one is not stepped again in this frame and keeps depth 100.
    backdrop.particles[0] = Particle{500, 500, 1, 2, 2};
    std::srand(11);
    drawBackdrop();
    const Particle& p = backdrop.particles[0];
    ASSERT_EQ(p.depth, 100);
    int sx = p.x / 100 + 160, sy = p.y / 100 + 120;
    // The random new place may project to column 0 or row 0, where nothing is drawn; then only the
    // depth is checked.
    if (sx > 0 && sx < 320 && sy > 0 && sy < 240) {
        EXPECT_EQ(at(sx, sy), 0x07E0);
        EXPECT_EQ(changed(0), 1);
    }
}

}  // namespace
