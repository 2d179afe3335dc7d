/*
 * Checks how input and timers reach the game through the platform layer. Keys and a pad's hat must
 * come out of platform::pollEvent as joystick button events, in the order they were queued. The
 * two queue tests start SDL, empty the queue, push their own events and compare the whole list
 * read back, then shut SDL down. The timer test needs no SDL start: it sets the global test hooks,
 * drives the ticks by hand and puts the hooks back.
 */
#include <gtest/gtest.h>

#include "platform/platform.h"

namespace {

TEST(KeyMap, KeysBecomeTheConsoleButtons) {
    // Several keys may share one button, as SDLK_a, space and both enter keys do for BtnA; -1
    // marks a key without a button.
    struct Case {
        SDLKey key;
        int button;
    } cases[] = {
        {SDLK_UP, BtnUp},         {SDLK_DOWN, BtnDown},         {SDLK_LEFT, BtnLeft},
        {SDLK_RIGHT, BtnRight},   {SDLK_KP7, BtnUpLeft},        {SDLK_KP9, BtnUpRight},
        {SDLK_KP1, BtnDownLeft},  {SDLK_KP3, BtnDownRight},     {SDLK_a, BtnA},
        {SDLK_SPACE, BtnA},       {SDLK_b, BtnB},               {SDLK_x, BtnX},
        {SDLK_y, BtnY},           {SDLK_l, BtnL},               {SDLK_r, BtnR},
        {SDLK_RETURN, BtnA},      {SDLK_KP_ENTER, BtnA},        {SDLK_ESCAPE, BtnStart},
        {SDLK_TAB, BtnSelect},
        {SDLK_c, BtnClick},       {SDLK_PLUS, BtnVolUp},        {SDLK_KP_PLUS, BtnVolUp},
        {SDLK_MINUS, BtnVolDown}, {SDLK_KP_MINUS, BtnVolDown},  {SDLK_q, -1},
        {SDLK_F1, -1},
    };
    for (const Case& c : cases) EXPECT_EQ(platform::buttonForKey(c.key), c.button) << c.key;
}

// Mapped keys arrive as joystick-0 buttons, in order with the rest of the queue.
TEST(KeyMap, PollRewritesKeyEventsInPlace) {
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_JOYSTICK), 0);
    ASSERT_NE(SDL_SetVideoMode(320, 240, 16, SDL_SWSURFACE), nullptr);
    SDL_Event e;
    // Events left by the start and the video mode are thrown away, or they could mix with the ones
    // pushed below.
    while (SDL_PollEvent(&e)) {
    }
    platform::pushKey(SDLK_q, true);  // unmapped: dropped
    platform::pushKey(SDLK_x, true);
    platform::pushButton(BtnL, true);
    platform::pushQuit();
    // The release comes after the quit, so the expected list also shows that a quit does not hold
    // back what is queued behind it.
    platform::pushKey(SDLK_x, false);

    std::vector<std::pair<int, int>> seen;  // (type, button)
    while (platform::pollEvent(&e)) {
        if (e.type == SDL_JOYBUTTONDOWN || e.type == SDL_JOYBUTTONUP) {
            EXPECT_EQ(e.jbutton.which, 0);
            seen.push_back({e.type, e.jbutton.button});
        } else if (e.type == SDL_QUIT) {
            seen.push_back({SDL_QUIT, -1});
        }
    }
    std::vector<std::pair<int, int>> expected = {{SDL_JOYBUTTONDOWN, BtnX},
                                                 {SDL_JOYBUTTONDOWN, BtnL},
                                                 {SDL_QUIT, -1},
                                                 {SDL_JOYBUTTONUP, BtnX}};
    EXPECT_EQ(seen, expected);
    SDL_Quit();
}

// A pad's hat moving from up to down-right: release up, press down and right.
TEST(KeyMap, PadHatBecomesDirectionButtons) {
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_JOYSTICK), 0);
    ASSERT_NE(SDL_SetVideoMode(320, 240, 16, SDL_SWSURFACE), nullptr);
    SDL_Event e;
    while (platform::pollEvent(&e)) {
    }
    // A hat event carries the whole position, so releases follow from comparing it with the one
    // before: three events make six button changes.
    for (Uint8 v : {(Uint8)SDL_HAT_UP, (Uint8)SDL_HAT_RIGHTDOWN, (Uint8)SDL_HAT_CENTERED}) {
        SDL_Event hat;
        SDL_memset(&hat, 0, sizeof hat);
        hat.type = SDL_JOYHATMOTION;
        hat.jhat.type = SDL_JOYHATMOTION;
        hat.jhat.value = v;
        // SDL copies the event into its queue, so the local one may go out of scope.
        SDL_PushEvent(&hat);
    }
    std::vector<std::pair<int, int>> seen;
    while (platform::pollEvent(&e)) seen.push_back({e.type, e.jbutton.button});
    std::vector<std::pair<int, int>> expected = {
        {SDL_JOYBUTTONDOWN, BtnUp},   {SDL_JOYBUTTONUP, BtnUp},      {SDL_JOYBUTTONDOWN, BtnDown},
        {SDL_JOYBUTTONDOWN, BtnRight}, {SDL_JOYBUTTONUP, BtnDown},   {SDL_JOYBUTTONUP, BtnRight}};
    EXPECT_EQ(seen, expected);
    SDL_Quit();
}

TEST(ManualTimers, TickOnlyWhenToldAndStopWhenRemoved) {
    platform::testHooks.active = true;
    platform::testHooks.manualTimers = true;
    // Static, so that the lambda can count without a capture and still convert to a plain function
    // pointer. It is set to 0 separately because a static keeps its value if the test is repeated.
    static int ticks;
    ticks = 0;
    auto cb = [](uint32_t interval, void*) -> uint32_t {
        ++ticks;
        return interval;
    };
    platform::TimerHandle h = platform::addTimer(1000, cb, nullptr);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(platform::liveTimers(), 1);
    // Two calls make two ticks at once, without waiting for the 1000 interval; the third call,
    // after the removal, must leave the count at 2.
    platform::tickTimers();
    platform::tickTimers();
    EXPECT_EQ(ticks, 2);
    platform::removeTimer(h);
    platform::tickTimers();
    EXPECT_EQ(ticks, 2);
    EXPECT_EQ(platform::liveTimers(), 0);
    // The hooks are global, so the defaults go back for the tests that follow.
    platform::testHooks = platform::TestHooks{};
}

}  // namespace
