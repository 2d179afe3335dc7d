// Direction presses and their repeat on every screen that moves something,
// the desktop's keys, and the pads in both layouts, fed through the real loops.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/settings.h"
#include "app/startup.h"
#include "engine/gamestate.h"
#include "modes/challenges.h"
#include "modes/modes.h"
#include "modes/tutorial.h"
#include "platform/gamepad.h"
#include "platform/platform.h"
#include "scenario.h"
#include "ui/draw.h"
#include "ui/menuloop.h"
#include "ui/menus.h"

namespace {

using platform::PadLayout;

// Raw joystick events as sdl12-compat delivers them.
void pushPadButton(int button, bool down, int which = 0) {
    SDL_Event e;
    SDL_memset(&e, 0, sizeof e);
    e.type = down ? SDL_JOYBUTTONDOWN : SDL_JOYBUTTONUP;
    e.jbutton.type = e.type;
    e.jbutton.which = (Uint8)which;
    e.jbutton.button = (Uint8)button;
    e.jbutton.state = down ? SDL_PRESSED : SDL_RELEASED;
    SDL_PushEvent(&e);
}

void pushAxis(int axis, int value) {
    SDL_Event e;
    SDL_memset(&e, 0, sizeof e);
    e.type = SDL_JOYAXISMOTION;
    e.jaxis.type = e.type;
    e.jaxis.axis = (Uint8)axis;
    e.jaxis.value = (Sint16)value;
    SDL_PushEvent(&e);
}

void pushHat(Uint8 value) {
    SDL_Event e;
    SDL_memset(&e, 0, sizeof e);
    e.type = SDL_JOYHATMOTION;
    e.jhat.type = e.type;
    e.jhat.value = value;
    SDL_PushEvent(&e);
}

// SDL's game-controller buttons used below.
enum { PadA = 0, PadB = 1, PadX = 2, PadY = 3, PadDpadDown = 12 };

struct Controls : ScenarioTest {
    void TearDown() override {
        platform::setPadLayout(PadLayout::Straight);
        ScenarioTest::TearDown();
    }
};

// ---- One press, one step; a hold repeats after 8 frames, then every second ----

// Something a direction moves, and how to read how far it has gone.
struct Mover {
    const char* name;
    void (*entry)();
    bool (*ready)();   // the screen is reading buttons
    void (*setup)();   // once ready, before the press
    void (*hold)(bool down);
    int (*position)();
    int wrap;  // positions wrap modulo this; 0: they do not
};

void PrintTo(const Mover& m, std::ostream* os) { *os << m.name; }

void playEntry() {
    startUp();
    startFreePlay();
    harness::finish();
}
void tutorialEntry() {
    startUp();
    runTutorial();
    harness::finish();
}

bool playing() { return gs.startSeconds == platform::testHooks.seconds; }
bool tutorialShowing() { return tutorialLine1 == tutorialPage1[0].line1; }
bool onMainPage() { return menus.page == MainPage; }
bool onMultiPlayerPage() { return menus.page == MainPage || menus.page == MultiPlayerPage; }
bool onGrid() { return menus.page == ChallengeNumberPage; }

void nothing() {}
void toMultiPlayerTurns() {
    menus.page = MultiPlayerPage;
    menus.item = 1;  // "Turn Limit: " 20, 2..50
}
void openGrid() {
    for (int32_t& l : challengeProgress) l = Open;
    backdrop.count = 0;  // no star on a cursor edge
}

void holdRight(bool down) { platform::pushButton(BtnRight, down); }
void holdDown(bool down) { platform::pushButton(BtnDown, down); }
void holdDownRight(bool down) {
    platform::pushButton(BtnDown, down);
    platform::pushButton(BtnRight, down);
}
void holdPadDown(bool down) { pushPadButton(PadDpadDown, down); }
void holdStickDown(bool down) { pushAxis(1, down ? 20000 : 0); }

int shooterPlace() { return gs.shooter.side == Top ? gs.shooter.position : -100; }
int menuItem() { return menus.item; }
int turnLimit() { return menus.pages[MultiPlayerPage].items[1].value; }
// The grid cursor on the diagonal from level 1: its row (= column).
int gridDiagonal() {
    Uint32 white = harness::rgb(255, 255, 255);
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 5; ++c)
            if (harness::pixel(50 + 45 * c, 30 + 45 * r) == white) return r == c ? r : -100;
    return -100;
}

const Mover movers[] = {
    {"Play", playEntry, playing, nothing, holdRight, shooterPlace, 0},
    {"Tutorial", tutorialEntry, tutorialShowing, nothing, holdRight, shooterPlace, 0},
    {"MenuCursor", harness::menuEntry, onMainPage, nothing, holdDown, menuItem, 5},
    {"MenuValue", harness::menuEntry, onMultiPlayerPage, toMultiPlayerTurns, holdRight, turnLimit, 0},
    {"GridDiagonal", harness::gridEntry, onGrid, openGrid, holdDownRight, gridDiagonal, 5},
    {"PadDpad", harness::menuEntry, onMainPage, nothing, holdPadDown, menuItem, 5},
    {"PadStick", harness::menuEntry, onMainPage, nothing, holdStickDown, menuItem, 5},
};

// Steps taken by one press held over `held` frames (0: its release comes in
// the same pass as the press).
int stepsTaken(const Mover& m, int held) {
    int readyFrames = 0, previous = 0, steps = 0;
    uint64_t pressedAt = 0;
    harness::RunEnd end = harness::run(
        [&](uint64_t frame) {
            if (pressedAt == 0) {
                // Past the doors: the screen's own loop reads every pass.
                readyFrames = m.ready() ? readyFrames + 1 : 0;
                if (readyFrames == 30) m.setup();
                if (readyFrames < 32) return;
                previous = m.position();
                m.hold(true);
                if (held == 0) m.hold(false);
                pressedAt = frame;
                return;
            }
            int now = m.position();
            int step = now - previous;
            if (m.wrap) step = (step % m.wrap + m.wrap) % m.wrap;
            steps += step;
            previous = now;
            if (held > 0 && frame == pressedAt + held) m.hold(false);
            if (frame == pressedAt + held + 14) harness::finish();
        },
        3000, m.entry);
    EXPECT_EQ(end, harness::Finished) << m.name;
    return steps;
}

struct DirectionSteps : Controls, ::testing::WithParamInterface<Mover> {};

TEST_P(DirectionSteps, APressStepsOnceAndAHoldRepeats) {
    const Mover& m = GetParam();
    const struct {
        int held;
        int steps;
    } cases[] = {{0, 1}, {1, 1}, {7, 1}, {8, 1}, {9, 2}, {10, 2}, {11, 3}, {14, 4}};
    for (const auto& c : cases) {
        EXPECT_EQ(stepsTaken(m, c.held), c.steps) << "held " << c.held << " frames";
        harness::cleanUp();
        harness::makeWorkDir();
        platform::setPadLayout(PadLayout::Straight);
    }
}

INSTANTIATE_TEST_SUITE_P(Screens, DirectionSteps, ::testing::ValuesIn(movers),
                         [](const ::testing::TestParamInfo<Mover>& info) { return info.param.name; });

// ---- Keys ----

TEST_F(Controls, EnterChoosesAndEscapeGoesBackOrQuits) {
    std::vector<int> pages;
    harness::RunEnd end = harness::run(
        [&](uint64_t frame) {
            pages.push_back(menus.page);
            if (frame == 2) {
                platform::pushKey(SDLK_RETURN, true);  // "Single Player"
                platform::pushKey(SDLK_RETURN, false);
            }
            if (frame == 40) {
                platform::pushKey(SDLK_KP_ENTER, true);  // "Challenge Mode"
                platform::pushKey(SDLK_KP_ENTER, false);
            }
            if (frame == 80 || frame == 120 || frame == 160) {
                // Out of the grid, back to the main page, then out of Troka.
                platform::pushKey(SDLK_ESCAPE, true);
                platform::pushKey(SDLK_ESCAPE, false);
            }
        },
        400, harness::menuEntry);
    EXPECT_EQ(end, harness::ProgramQuit);
    ASSERT_GE(pages.size(), 160u);
    EXPECT_EQ(pages[38], SinglePlayerPage);
    EXPECT_EQ(pages[78], ChallengeNumberPage);  // the grid
    EXPECT_EQ(pages[118], SinglePlayerPage);
    EXPECT_EQ(pages[158], MainPage);
}

// ---- Pads ----

// Console button events read back through the platform, as (button, down).
std::vector<std::pair<int, bool>> drain() {
    std::vector<std::pair<int, bool>> seen;
    SDL_Event e;
    while (platform::pollEvent(&e)) {
        if (e.type == SDL_JOYBUTTONDOWN || e.type == SDL_JOYBUTTONUP) {
            EXPECT_EQ(e.jbutton.which, 0);
            seen.push_back({e.jbutton.button, e.type == SDL_JOYBUTTONDOWN});
        } else {
            ADD_FAILURE() << "event type " << (int)e.type << " reached the game";
        }
    }
    return seen;
}

struct Pads : ::testing::Test {
    void SetUp() override {
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_JOYSTICK), 0);
        ASSERT_NE(SDL_SetVideoMode(320, 240, 16, SDL_SWSURFACE), nullptr);
        platform::setPadLayout(PadLayout::Positional);
        drain();
    }
    void TearDown() override {
        platform::setPadLayout(PadLayout::Straight);
        SDL_Quit();
    }
};

// By position as on the console: A left, B right, X bottom, Y top.
TEST_F(Pads, ButtonsMapByPositionOnADesktop) {
    const int none = -1;
    const int console[] = {BtnX,     BtnB, BtnA, BtnY, BtnSelect, none,   BtnStart, BtnClick,
                           none,     BtnL, BtnR, BtnUp, BtnDown, BtnLeft, BtnRight, none,
                           none,     none, none, none, none,      none};
    for (int pad = 0; pad < (int)(sizeof console / sizeof console[0]); ++pad) {
        pushPadButton(pad, true, pad % 2);  // any pad counts as joystick 0
        pushPadButton(pad, false, pad % 2);
        std::vector<std::pair<int, bool>> expected;
        if (console[pad] != none) expected = {{console[pad], true}, {console[pad], false}};
        EXPECT_EQ(drain(), expected) << "pad button " << pad;
    }
}

TEST_F(Pads, TheHandheldPassesItsButtonsStraightThrough) {
    platform::setPadLayout(PadLayout::Straight);
    for (int b : {(int)BtnUp, (int)BtnStart, (int)BtnA, (int)BtnClick}) {
        pushPadButton(b, true);
        pushPadButton(b, false);
        EXPECT_EQ(drain(), (std::vector<std::pair<int, bool>>{{b, true}, {b, false}})) << b;
    }
    pushPadButton(ButtonCount, true);
    pushAxis(1, 30000);
    EXPECT_TRUE(drain().empty());
}

// Each step feeds one or more raw events; the console events that follow.
TEST_F(Pads, StickHatAndDpadMergeIntoTheEightDirections) {
    struct Step {
        const char* what;
        void (*feed)();
        std::vector<std::pair<int, bool>> expected;
    } steps[] = {
        {"a quarter of the way right", [] { pushAxis(0, 8192); }, {}},
        {"past a quarter", [] { pushAxis(0, 8193); }, {{BtnRight, true}}},
        {"back a little: still held", [] { pushAxis(0, 7000); }, {}},
        {"nearer the centre", [] { pushAxis(0, 6000); }, {{BtnRight, false}}},
        {"up", [] { pushAxis(1, -20000); }, {{BtnUp, true}}},
        {"up-left", [] { pushAxis(0, -20000); }, {{BtnLeft, true}}},
        {"down-right at once",
         [] {
             pushAxis(0, 32767);
             pushAxis(1, 32767);
         },
         {{BtnLeft, false}, {BtnRight, true}, {BtnUp, false}, {BtnDown, true}}},
        {"the right stick and triggers mean nothing",
         [] {
             for (int axis = 2; axis < 6; ++axis) pushAxis(axis, -32768);
         },
         {}},
        {"centre", [] {
             pushAxis(0, 0);
             pushAxis(1, 0);
         },
         {{BtnRight, false}, {BtnDown, false}}},
        {"hat up-right", [] { pushHat(SDL_HAT_RIGHTUP); }, {{BtnUp, true}, {BtnRight, true}}},
        {"d-pad up as well: already held", [] { pushPadButton(11, true); }, {}},
        {"hat let go: the d-pad still holds up",
         [] { pushHat(SDL_HAT_CENTERED); },
         {{BtnRight, false}}},
        {"d-pad let go", [] { pushPadButton(11, false); }, {{BtnUp, false}}},
    };
    for (const Step& s : steps) {
        s.feed();
        EXPECT_EQ(drain(), s.expected) << s.what;
    }
}

// A pad plugged in or out: what the old joysticks held is let go, and the
// joysticks open afresh (sdl12-compat counts pads only as its joystick part starts).
TEST_F(Pads, ReplugLetsGoOfWhatThePadsHeld) {
    pushPadButton(PadX, true);     // console A
    pushPadButton(PadDpadDown, true);
    pushAxis(0, -30000);
    EXPECT_EQ(drain().size(), 3u);
    SDL_Event out[32];
    int n = platform::replugPads(out, 32);
    std::vector<std::pair<int, bool>> released;
    for (int i = 0; i < n; ++i) {
        EXPECT_EQ(out[i].type, SDL_JOYBUTTONUP);
        released.push_back({out[i].jbutton.button, out[i].type == SDL_JOYBUTTONDOWN});
    }
    EXPECT_EQ(released,
              (std::vector<std::pair<int, bool>>{{BtnDown, false}, {BtnLeft, false}, {BtnA, false}}));
    // The old pad's own releases, if they still come, say nothing more.
    pushPadButton(PadX, false);
    pushPadButton(PadDpadDown, false);
    EXPECT_TRUE(drain().empty());
    pushPadButton(PadB, true);
    EXPECT_EQ(drain(), (std::vector<std::pair<int, bool>>{{BtnB, true}}));
    pushPadButton(PadB, false);
    drain();
}

// Through the real menu loop: the pad's left face button chooses, its bottom
// one is the console's X and goes back.
TEST_F(Controls, PadChoosesWithTheLeftFaceButtonInTheMenus) {
    std::vector<int> pages;
    harness::RunEnd end = harness::run(
        [&](uint64_t frame) {
            pages.push_back(menus.page);
            if (frame == 2) {
                ASSERT_EQ(platform::padLayout(), PadLayout::Positional);
                pushPadButton(PadX, true);
                pushPadButton(PadX, false);
            }
            if (frame == 40) {
                pushPadButton(PadA, true);
                pushPadButton(PadA, false);
            }
            if (frame == 80) harness::finish();
        },
        400, harness::menuEntry);
    EXPECT_EQ(end, harness::Finished);
    ASSERT_EQ(pages.size(), 80u);
    EXPECT_EQ(pages[38], SinglePlayerPage);
    EXPECT_EQ(pages[78], MainPage);
}

}  // namespace
