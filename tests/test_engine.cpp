/*
 * Drives the game's view and input through the global gs and checks board drawing, slides, shooter
 * movement, queued events, the frames of a shot, and the booking of scores and records. A test
 * typically lays out a board with setBoard, loads the shooter, then calls one step directly or
 * runs a whole shot through shoot, which keeps a snapshot per drawn frame. Where a turn's outcome
 * is needed as the expected result, playTurn works it out before the shot changes gs.rules. The
 * state is global, so the fixtures reset it around each test.
 */
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_mixer.h>
#include <cstring>
#include <string>
#include <vector>

#include "app/savefile.h"
#include "app/startup.h"
#include "engine/gamestate.h"
#include "engine/playinput.h"
#include "engine/render.h"
#include "engine/scoring.h"
#include "engine/shot.h"
#include "harness.h"
#include "modes/modes.h"
#include "platform/platform.h"
#include "ui/draw.h"

namespace {

// Board pictures as ten row strings: '.' empty, '1'..'6' a blok kind.
typedef std::vector<std::string> Rows;

// Lays out the board together with the view at rest. Pictures are read row first, but the arrays
// are indexed column first. Missing rows and short rows count as empty, so a single row "12" fills
// the first two columns of the top row and leaves 98 cells empty. Scores, shooter and loaded bloks
// are not touched, which lets a test change boards in mid-game.
void setBoard(const Rows& rows) {
    for (int c = 0; c < BoardCells; ++c)
        for (int r = 0; r < BoardCells; ++r) gs.board[c][r] = BoardCell{};
    for (int r = 0; r < BoardSize; ++r) {
        for (int c = 0; c < BoardSize; ++c) {
            BoardCell& cell = gs.board[c][r];
            char ch = r < (int)rows.size() && c < (int)rows[r].size() ? rows[r][c] : '.';
            BlokType& kind = gs.rules.board.kind[c][r];
            kind = ch == '.' ? 0 : ch - '0';
            // Position and target are set alike; a difference between them would make the cell
            // slide.
            cell.x = cell.targetX = cellHome(c);
            cell.y = cell.targetY = cellHome(r);
            cell.explosionDone = kind == 0;  // empty cells at rest show nothing
        }
    }
    // Reloading picks from the kinds counted here, so the counts are rebuilt from the picture,
    // with empty cells under index 0. A test that wants other counts has to set them after this
    // call.
    for (int& k : gs.rules.kindCounts) k = 0;
    for (int c = 0; c < BoardSize; ++c)
        for (int r = 0; r < BoardSize; ++r) ++gs.rules.kindCounts[gs.rules.board.kind[c][r]];
}

// Writes every row at full width, so a short picture as given to setBoard does not compare equal
// to it. Compare two results of this function instead.
Rows rowsOf(const BoardKinds& b) {
    Rows rows;
    for (int r = 0; r < BoardSize; ++r) {
        std::string s;
        for (int c = 0; c < BoardSize; ++c) s += b.kind[c][r] == 0 ? '.' : (char)('0' + b.kind[c][r]);
        rows.push_back(s);
    }
    return rows;
}

Rows boardRows() { return rowsOf(gs.rules.board); }

// Checks targets as well as positions, so a cell that has yet to start sliding also fails.
// Explosions are not looked at.
bool boardAtRest() {
    for (int c = 0; c < BoardSize; ++c)
        for (int r = 0; r < BoardSize; ++r) {
            const BoardCell& cell = gs.board[c][r];
            if (cell.x != cellHome(c) || cell.targetX != cellHome(c) || cell.y != cellHome(r) ||
                cell.targetY != cellHome(r))
                return false;
        }
    return true;
}

int hookCalls = 0;
int framesDrawn = 0;
void countHook() { ++hookCalls; }

// The base for all tests here. It resets the globals both before and after, so that a test neither
// inherits nor leaves changes. Derived fixtures run this SetUp first and this TearDown last.
struct Engine : ::testing::Test {
    void SetUp() override {
        resetGameState();
        settings = Settings{};
        records = Records{};
        explosionChannel = 0;
        backdrop.count = 0;
        hookCalls = 0;
        platform::testHooks = platform::TestHooks{};
        platform::testHooks.active = true;  // frames never sleep
    }
    void TearDown() override {
        platform::testHooks = platform::TestHooks{};
        // Some tests put countHook into this global table, where it would go on counting in later
        // tests.
        modeHooks.afterShot[ChallengeMode] = doNothing;
        resetGameState();
        settings = Settings{};
        records = Records{};
    }
};

// ---- Board dealing ----

// A fresh board's view: the rules state is the deal's business, never the view's.
TEST_F(Engine, AFreshBoardViewPutsThePicturesBackAndLeavesTheRules) {
    // Shooter, held keys and two cells are moved off their fresh values, so that anything the call
    // fails to reset shows up.
    gs.shooter.side = Left;
    gs.shooter.position = 7;
    gs.rules = newGame(BoardKinds{}, 5, 1, 0);
    gs.rules.missPenalty = 5;
    gs.rules.stats.shotsFired = 9;
    // Compared byte for byte below, so a change to any field of the rules is noticed, not only to
    // those set here.
    const RulesState before = gs.rules;
    gs.lastShot.setCount = 2;
    gs.lastShot.points = 28;
    gs.input.held.up = gs.input.held.down = gs.input.held.left = gs.input.held.right = true;
    gs.board[2][3].explosionDone = true;
    gs.board[4][5].x = 0;
    // Full screen first, so that a width of 240 afterwards shows the switch to the board area.
    setBackdropFullScreen();

    freshBoardView();

    EXPECT_EQ(gs.shooter.side, Top);
    EXPECT_EQ(gs.shooter.position, 1);
    EXPECT_EQ(std::memcmp(&gs.rules, &before, sizeof before), 0);
    EXPECT_EQ(gs.lastShot.points, 0);
    EXPECT_EQ(gs.lastShot.setCount, 2);  // only the points are cleared
    EXPECT_FALSE(gs.input.held.up || gs.input.held.down || gs.input.held.left || gs.input.held.right);
    EXPECT_FALSE(gs.board[2][3].explosionDone);
    EXPECT_TRUE(boardAtRest());
    EXPECT_EQ(backdrop.width, 240);
}

// ---- Drawing rules that need no fonts: a small software screen ----

struct Drawn : Engine {
    // Owns the surfaces; assets only holds copies of the pointers, so each surface is freed once,
    // from here. The last slot stays null, which is why TearDown tests each pointer.
    SDL_Surface* pictures[19] = {};
    // Mapped through the screen's format, so it equals what at() reads back; assets.screen must
    // therefore exist first. Red rises by 12 per picture, more than the 8 levels that share one
    // 5-bit value, so no two pictures look alike.
    Uint32 colourOf(int i) { return SDL_MapRGB(assets.screen->format, 10 + 12 * i, 200 - 9 * i, 40 + 7 * i); }
    void SetUp() override {
        Engine::SetUp();
        assets.screen = SDL_CreateRGBSurface(SDL_SWSURFACE, 320, 240, 16, 0xF800, 0x07E0, 0x001F, 0);
        ASSERT_NE(assets.screen, nullptr);
        // Pictures 0..5 the bloks, 6..17 the explosion frames, each one plain colour.
        for (int i = 0; i < 18; ++i) {
            pictures[i] = SDL_CreateRGBSurface(SDL_SWSURFACE, 16, 16, 16, 0xF800, 0x07E0, 0x001F, 0);
            SDL_FillRect(pictures[i], nullptr, colourOf(i));
            if (i < 6) assets.blokImages[i] = pictures[i];
            else assets.explosionFrames[i - 6] = pictures[i];
        }
    }
    void TearDown() override {
        for (SDL_Surface*& p : pictures)
            if (p) SDL_FreeSurface(p);
        SDL_FreeSurface(assets.screen);
        // Clears the pointers to the freed surfaces before the base teardown runs.
        assets = Assets{};
        Engine::TearDown();
    }
    Uint32 at(int x, int y) { return ((Uint16*)((Uint8*)assets.screen->pixels + y * assets.screen->pitch))[x]; }
    void clear() { SDL_FillRect(assets.screen, nullptr, 0); }
};

TEST_F(Drawn, ExplodingCellShowsTwelvePicturesThenNothing) {
    BoardCell cell;  // explosion not done
    for (int i = 0; i < 12; ++i) {
        clear();
        // Each call draws one picture and moves the animation on, so the loop passes the same cell
        // throughout.
        drawCell(0, cell, 100, 100);
        EXPECT_EQ(at(100, 100), colourOf(6 + i)) << "frame " << i;
        EXPECT_EQ(at(115, 115), colourOf(6 + i));
        EXPECT_FALSE(cell.explosionDone);
    }
    clear();
    // The thirteenth call finds no picture left: it draws nothing, marks the explosion done and
    // puts the frame back to 0.
    drawCell(0, cell, 100, 100);
    EXPECT_TRUE(cell.explosionDone);
    EXPECT_EQ(cell.explosionFrame, 0);
    EXPECT_EQ(at(100, 100), 0u);
    drawCell(0, cell, 100, 100);
    EXPECT_EQ(at(100, 100), 0u);

    BoardCell blok;
    // Kind 3 shows image 2, as kinds count from 1 and images from 0.
    drawCell(3, blok, 0, 0);
    EXPECT_EQ(at(0, 0), colourOf(2));
}

TEST_F(Drawn, LoadedBlokRestsBesideTheLineItFaces) {
    struct Case {
        ShooterSide side;
        // Along its side the blok lies at 40 + 16 * (position - 1), so position 4 gives 88. Across
        // it the place is fixed: 5 at the top and left, 219 at the right and bottom.
        int position, x, y;
    } cases[] = {{Top, 1, 40, 5}, {Right, 10, 219, 184}, {Bottom, 4, 88, 219}, {Left, 3, 5, 72}};
    gs.rules.loaded = 2;
    gs.shooter.blok.x = gs.shooter.blok.y = 150;  // ignored while ready
    for (const Case& c : cases) {
        clear();
        gs.shooter.side = c.side;
        gs.shooter.position = c.position;
        drawShooter();
        EXPECT_EQ(at(c.x, c.y), colourOf(1)) << c.side;
        EXPECT_EQ(at(c.x + 15, c.y + 15), colourOf(1)) << c.side;
        EXPECT_EQ(at(c.x - 1, c.y), 0u) << c.side;
        EXPECT_EQ(at(150, 150), 0u);
    }
}

TEST_F(Engine, SlideTakesSixteenPixelsInStepsAndNeverPassesItsTarget) {
    // Steps 2, 4 and 8 are the option's; the rest come from an edited save file.
    struct Case {
        // The frames are 16 / step rounded up, because the last step is cut to fit: a step of 3
        // moves five times to 15, then 1 more. Zero and negative steps act like 2 and take 8
        // frames.
        int step, frames;
    } cases[] = {{2, 8}, {4, 4}, {8, 2}, {3, 6}, {5, 4}, {100, 1}, {0, 8}, {-7, 8}, {1, 16}};
    for (const Case& c : cases) {
        settings.blokSpeedStep = c.step;
        BoardCell cell;
        cell.x = 40, cell.targetX = 56;  // right, one cell
        cell.y = 72, cell.targetY = 56;  // up, one cell
        int frames = 0;
        // The bound of 100 ends the loop if the cell never arrives; the frame count then fails.
        while ((cell.x != 56 || cell.y != 56) && frames < 100) {
            slideStep(cell);
            ++frames;
            ASSERT_LE(cell.x, 56) << c.step;
            ASSERT_GE(cell.y, 56) << c.step;
        }
        EXPECT_EQ(frames, c.frames) << "step " << c.step;
        slideStep(cell);  // at rest it stays
        EXPECT_EQ(cell.x, 56);
        EXPECT_EQ(cell.y, 56);
    }
}

// ---- Shooter movement ----

TEST_F(Engine, ShooterMovementRules) {
    // Positions run left to right on the top and bottom and downward on the sides, so Top 10 meets
    // Right 1 and Bottom 1 meets Left 10. A key along the side steps or turns the corner, a key
    // across the board jumps to the same position opposite, and a key pointing away does nothing.
    struct Case {
        ShooterSide side;
        int p;
        bool up, down, left, right;
        ShooterSide toSide;
        int toP;
    } cases[] = {
        // right
        {Top, 8, 0, 0, 0, 1, Top, 9}, {Top, 10, 0, 0, 0, 1, Right, 1},
        {Bottom, 3, 0, 0, 0, 1, Bottom, 4}, {Bottom, 10, 0, 0, 0, 1, Right, 10},
        {Left, 6, 0, 0, 0, 1, Right, 6}, {Right, 6, 0, 0, 0, 1, Right, 6},
        // left
        {Top, 5, 0, 0, 1, 0, Top, 4}, {Top, 1, 0, 0, 1, 0, Left, 1},
        {Bottom, 5, 0, 0, 1, 0, Bottom, 4}, {Bottom, 1, 0, 0, 1, 0, Left, 10},
        {Right, 2, 0, 0, 1, 0, Left, 2}, {Left, 2, 0, 0, 1, 0, Left, 2},
        // up
        {Left, 5, 1, 0, 0, 0, Left, 4}, {Left, 1, 1, 0, 0, 0, Top, 1},
        {Right, 5, 1, 0, 0, 0, Right, 4}, {Right, 1, 1, 0, 0, 0, Top, 10},
        {Bottom, 7, 1, 0, 0, 0, Top, 7}, {Top, 7, 1, 0, 0, 0, Top, 7},
        // down
        {Left, 5, 0, 1, 0, 0, Left, 6}, {Left, 10, 0, 1, 0, 0, Bottom, 1},
        {Right, 5, 0, 1, 0, 0, Right, 6}, {Right, 10, 0, 1, 0, 0, Bottom, 10},
        {Top, 3, 0, 1, 0, 0, Bottom, 3}, {Bottom, 3, 0, 1, 0, 0, Bottom, 3},
        // right wins over left, up over down
        {Top, 5, 0, 0, 1, 1, Top, 6}, {Left, 5, 1, 1, 0, 0, Left, 4},
        // horizontal first, then vertical on the result
        {Left, 5, 1, 0, 0, 1, Right, 4}, {Top, 10, 0, 1, 0, 1, Right, 2},
        {Bottom, 1, 1, 0, 1, 0, Left, 9},
        // nothing held
        {Right, 3, 0, 0, 0, 0, Right, 3},
    };
    for (const Case& c : cases) {
        // moveShooter changes both through references, so it gets copies and the case stays intact
        // for the failure messages.
        ShooterSide side = c.side;
        int p = c.p;
        moveShooter(side, p, c.up, c.down, c.left, c.right);
        EXPECT_EQ(side, c.toSide) << "from side " << c.side << " p " << c.p;
        EXPECT_EQ(p, c.toP) << "from side " << c.side << " p " << c.p;
    }
}

// ---- Play input: events through the real queue ----

struct Input : Engine {
    void SetUp() override {
        Engine::SetUp();
        // SDL has to be up before the mixer opens, and TearDown closes them in the reverse order.
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_AUDIO), 0);
        // The volume keys reach the mixer, whose old channel table is gone
        // once an earlier test has closed it.
        ASSERT_EQ(Mix_OpenAudio(22050, AUDIO_S16LSB, 2, 256), 0);
    }
    void TearDown() override {
        Mix_CloseAudio();
        SDL_Quit();
        Engine::TearDown();
    }
};

// The press steps at once; the repeat comes 8 steps later, then every second.
TEST_F(Input, HeldDirectionStepsAtOnceThenRepeatsAroundTheCorner) {
    gs.shooter.position = 7;
    platform::pushButton(BtnRight, true);
    std::vector<std::pair<int, int>> seen;
    // Thirteen steps cover the whole pattern: the press moves 7 to 8, then the repeats in steps 9,
    // 11 and 13 give 9, 10 and, round the corner, position 1 on the right side.
    for (int i = 0; i < 13; ++i) {
        playInputStep();
        seen.push_back({gs.shooter.side, gs.shooter.position});
    }
    std::vector<std::pair<int, int>> expected = {
        {Top, 8},  {Top, 8}, {Top, 8},  {Top, 8},   {Top, 8},   {Top, 8},  {Top, 8},
        {Top, 8},  {Top, 9}, {Top, 9},  {Top, 10},  {Top, 10},  {Right, 1}};
    EXPECT_EQ(seen, expected);
    // On the right side RIGHT points away from the board; DOWN walks on, and
    // its own press steps in the step that reads it.
    platform::pushButton(BtnRight, false);
    platform::pushButton(BtnDown, true);
    playInputStep();
    EXPECT_EQ(gs.shooter.position, 2);
}

TEST_F(Input, DiagonalPressDoesNothingButItsReleaseClearsBothDirections) {
    platform::pushButton(BtnDownRight, true);
    // Twelve steps outlast the delay of 8 before a repeat, so a direction wrongly taken as held
    // would have moved the shooter by then.
    for (int i = 0; i < 12; ++i) playInputStep();
    EXPECT_EQ(gs.shooter.side, Top);
    EXPECT_EQ(gs.shooter.position, 1);

    struct Case {
        int button;
        bool up, down, left, right;  // still held after the release
    } cases[] = {{BtnUpLeft, 0, 1, 0, 1}, {BtnDownLeft, 1, 0, 0, 1}, {BtnDownRight, 1, 0, 1, 0},
                 {BtnUpRight, 0, 1, 1, 0}, {BtnUp, 0, 1, 1, 1}, {BtnLeft, 1, 1, 0, 1},
                 {BtnA, 1, 1, 1, 1}};
    for (const Case& c : cases) {
        // All four are set before each release, so the case shows exactly what it clears: both
        // parts of a diagonal, one plain direction, or nothing for A.
        gs.input.held.up = gs.input.held.down = gs.input.held.left = gs.input.held.right = true;
        clearHeldForRelease(c.button);
        EXPECT_EQ(gs.input.held.up, c.up) << c.button;
        EXPECT_EQ(gs.input.held.down, c.down) << c.button;
        EXPECT_EQ(gs.input.held.left, c.left) << c.button;
        EXPECT_EQ(gs.input.held.right, c.right) << c.button;
    }
}

TEST_F(Input, VolumeKeysStepThreePerFrameWithinLimits) {
    settings.volume = settings.buttonVolume = 80;
    platform::pushButton(BtnVolUp, true);
    for (int i = 0; i < 30; ++i) playInputStep();
    EXPECT_EQ(settings.volume, 170);
    EXPECT_EQ(settings.buttonVolume, 170);
    // Nine of these steps go from 170 to 197, and the tenth lands on the limit.
    for (int i = 0; i < 10; ++i) playInputStep();
    EXPECT_EQ(settings.volume, 200);  // 197 + 3 is above 199
    platform::pushButton(BtnVolUp, false);
    playInputStep();
    EXPECT_EQ(settings.volume, 200);

    // Sets the two levels apart to show that each is limited by itself: one falls from 200 to 197
    // and 194, the other goes from 5 to 2 and stops at 0.
    settings.buttonVolume = 5;
    platform::pushButton(BtnVolDown, true);
    playInputStep();
    EXPECT_EQ(settings.volume, 197);
    EXPECT_EQ(settings.buttonVolume, 2);
    playInputStep();
    EXPECT_EQ(settings.buttonVolume, 0);
    // The release is read before the volume moves, so the next step leaves it at 194 instead of
    // lowering it to 191.
    platform::pushButton(BtnVolDown, false);
    playInputStep();
    EXPECT_EQ(gs.input.volumeStep, 0);
    EXPECT_EQ(settings.volume, 194);
}

TEST_F(Input, FireButtonsShootAndQuitStopsTheGame) {
    setBoard({});
    gs.rules.loaded = 1;
    gs.rules.next = 2;
    // Set after setBoard, which recounts the board; it gives the reloads a kind to pick.
    gs.rules.kindCounts[3] = 1;
    // All events wait in the queue for a single step. Each press runs its shot to the end inside
    // playInputStep, and the quit comes last, so all five shots are counted.
    for (int b : {BtnA, BtnB, BtnX, BtnY, BtnClick}) platform::pushButton(b, true);
    platform::pushQuit();
    playInputStep();
    EXPECT_EQ(gs.rules.stats.shotsFired, 5);
    EXPECT_EQ(gs.endCode, Stopped);
    EXPECT_TRUE(gs.shooter.ready);
}

// ---- The shot ----

struct Snap {
    // The kind is gs.rules.loaded at that frame. It changes to the knocked-off blok's kind once
    // that one flies, which is how the tests find where the second flight begins.
    int x, y, kind;
    bool ready;
};
std::vector<Snap> shotFrames;

// Fires from the current state and returns when flight and reload are over, leaving one Snap per
// drawn frame in shotFrames. The limit ends a run whose shot never does, so callers have to check
// for Finished.
harness::RunEnd shoot(uint64_t limit = 3000) {
    shotFrames.clear();
    harness::RunEnd end = harness::run(
        [](uint64_t) {
            shotFrames.push_back({gs.shooter.blok.x, gs.shooter.blok.y, gs.rules.loaded, gs.shooter.ready});
        },
        limit, [] { fireShot(); });
    // The run's frame hook must not outlive it.
    platform::testHooks.onFrame = nullptr;
    return end;
}

TEST_F(Engine, ShotsIntoEmptyLinesMissAndFlyOff) {
    struct Case {
        ShooterSide side;
        int p;
        int firstX, firstY;  // start place plus one step of 2
        // With the default step of 2 the flights start from 6 at the top and left and from 218 at
        // the right and bottom, and they end at 240 or 0.
        int lastX, lastY;
    } cases[] = {{Top, 3, 72, 8, 72, 240},
                 {Right, 10, 216, 184, 0, 184},
                 {Bottom, 1, 40, 216, 40, 0},
                 {Left, 5, 8, 104, 240, 104}};
    gs.mode = ChallengeMode;
    modeHooks.afterShot[ChallengeMode] = countHook;
    setBoard({});
    // The empty board offers no kind to reload from, so one is counted by hand to make the next
    // kind predictable.
    gs.rules.kindCounts[4] = 1;
    // Stands for an earlier scoring shot, whose result has to outlast four misses.
    gs.lastShot.explodedCount = 7;
    gs.lastShot.setCount = 2;
    gs.lastShot.setSizes[1] = 4;
    gs.lastShot.points = 28;
    int expectedScore = 0;
    for (int i = 0; i < 4; ++i) {
        const Case& c = cases[i];
        gs.shooter.side = c.side;
        gs.shooter.position = c.p;
        gs.rules.loaded = 1;
        gs.rules.next = 2;
        ASSERT_EQ(shoot(), harness::Finished);
        // The first miss is free and each further one costs one more, so the running score is 0,
        // -1, -3, -6.
        expectedScore -= i;  // 0, then 1, 2, 3
        ASSERT_FALSE(shotFrames.empty());
        EXPECT_EQ(shotFrames.front().x, c.firstX) << c.side;
        EXPECT_EQ(shotFrames.front().y, c.firstY) << c.side;
        EXPECT_EQ(shotFrames.back().x, c.lastX) << c.side;
        EXPECT_EQ(shotFrames.back().y, c.lastY) << c.side;
        EXPECT_EQ(gs.rules.scores[1], expectedScore);
        EXPECT_EQ(gs.rules.missPenalty, i + 1);
        EXPECT_EQ(gs.rules.loaded, 2);
        EXPECT_EQ(gs.rules.next, 4);  // the only kind counted on the board
        EXPECT_TRUE(gs.shooter.ready);
    }
    // A shot through an empty line does not run the after-shot hook.
    EXPECT_EQ(hookCalls, 0);
    EXPECT_EQ(gs.rules.stats.shotsFired, 4);
    // Nothing was resolved, so the previous shot's result stands whole.
    EXPECT_EQ(gs.lastShot.explodedCount, 7);
    EXPECT_EQ(gs.lastShot.setCount, 2);
    EXPECT_EQ(gs.lastShot.setSizes[1], 4);
    EXPECT_EQ(gs.lastShot.points, 28);
}

TEST_F(Engine, ShotsPushAndKnockOff) {
    // The board after and the knocked-off kind are the rules' (see
    // test_rules); here the view must show them and come to rest.
    struct Case {
        const char* name;
        ShooterSide side;
        int p;
        Rows before;
        // The start is not the blok's own place. The lone blok rests at 40 + 16 * 3 = 88; going
        // right it sets off 20 further on, at 108, but going left 16 further on, at 72. A 0 marks
        // the lines with a gap, where nothing is knocked off.
        int ejectedStart;  // the knocked-off blok's flight-axis coordinate when it sets off
    } cases[] = {
        {"lone blok from the left", Left, 5, {"", "", "", "", "...2......"}, 108},
        {"lone blok from the right", Right, 5, {"", "", "", "", "...2......"}, 72},
        {"gap inside a column from the top", Top, 1, {".", ".", "1", "2", ".", "3"}, 0},
        {"full column from the bottom", Bottom, 1, {"1", "2", "1", "2", "1", "2", "1", "2", "1", "2"}, 24},
        {"bloks together, empties beyond", Top, 1, {"1", "2", "1", "2", "1"}, 124},
        {"gap inside a row from the left", Left, 1, {"12.3"}, 0},
        {"gap inside a row from the right", Right, 1, {"......3.21"}, 0},
    };
    for (const Case& c : cases) {
        resetGameState();
        setBoard(c.before);
        gs.shooter.side = c.side;
        gs.shooter.position = c.p;
        // None of these boards holds kind 6, so the first frame showing another kind marks the
        // start of the knocked-off blok's flight.
        gs.rules.loaded = 6;
        gs.rules.next = 5;
        gs.mode = ChallengeMode;
        modeHooks.afterShot[ChallengeMode] = countHook;
        hookCalls = 0;
        // Worked out before the shot, because shoot changes gs.rules.
        const Turn step = playTurn(gs.rules, c.side, c.p);
        ASSERT_EQ(shoot(), harness::Finished) << c.name;

        EXPECT_EQ(boardRows(), rowsOf(step.after.board)) << c.name;
        EXPECT_TRUE(boardAtRest()) << c.name;
        EXPECT_EQ(hookCalls, 1) << c.name;
        EXPECT_EQ(gs.rules.loaded, 5) << c.name;  // what was shown as next
        EXPECT_TRUE(gs.shooter.ready);

        bool column = c.side == Top || c.side == Bottom;
        // Shots from the top and left raise the flight coordinate, the others lower it.
        int d = c.side == Top || c.side == Left ? 1 : -1;
        int firstEjected = -1;
        for (size_t i = 0; i < shotFrames.size(); ++i)
            if (shotFrames[i].kind != 6) {
                firstEjected = (int)i;
                break;
            }
        if (step.outcome.knocked == 0) {
            EXPECT_EQ(firstEjected, -1) << c.name;
            continue;
        }
        ASSERT_GE(firstEjected, 0) << c.name;
        const Snap& s = shotFrames[firstEjected];
        EXPECT_EQ(s.kind, step.outcome.knocked) << c.name;
        // Every drawn frame moves it one step of 2 first.
        EXPECT_EQ(column ? s.y : s.x, c.ejectedStart + 2 * d) << c.name;
        const Snap& last = shotFrames.back();
        EXPECT_EQ(column ? last.y : last.x, d > 0 ? 240 : 0) << c.name;
    }
}

// from, from + step, ..., to (step may be negative).
std::vector<int> ramp(int from, int to, int step) {
    std::vector<int> v;
    // The end value is included only if it lies a whole number of steps away. The step must not be
    // 0, as the loop would then not advance.
    for (int a = from; step > 0 ? a <= to : a >= to; a += step) v.push_back(a);
    return v;
}

std::vector<int> joined(std::initializer_list<std::vector<int>> parts) {
    std::vector<int> v;
    for (const std::vector<int>& p : parts) v.insert(v.end(), p.begin(), p.end());
    return v;
}

TEST_F(Engine, EveryFrameOfAShotAtSpeedEight) {
    // The flying blok's flight-axis coordinate after each drawn frame: the
    // approach stops a cell short, the push brings it onto the nearest blok,
    // then come the frames resolving the line (one, or three for a set), and
    // a knocked-off blok flies on from its own start place.
    struct Case {
        const char* name;
        ShooterSide side;
        int p;
        Rows before;
        // In the first case the blok flies from 6 in steps of 8 until 62, past the stop at 56, one
        // cell short of the nearest blok at 72. The push then takes 70 and is cut to 72, and one
        // resolving frame repeats 72.
        std::vector<int> path;
        int loadedFrames;  // frames that still show the loaded blok
        // Compared only from loadedFrames on. In the first case all 10 frames show the loaded
        // blok, so its 0 is never used.
        int ejectedKind;
    } cases[] = {
        {"gap, no set", Top, 1, {".", ".", "1", "2", ".", "3"},
         joined({ramp(14, 62, 8), {70, 72}, {72}}), 10, 0},
        {"lone blok knocked off to the left", Right, 5, {"", "", "", "", "...2......"},
         joined({ramp(210, 98, -8), {90, 88}, {64}, ramp(56, 0, -8)}), 17, 2},
        {"set, blok knocked off downward", Top, 1, {"6", "6", "2"},
         joined({{14, 22, 30}, {38, 40}, {100, 108, 116}, ramp(124, 236, 8), {240}}), 5, 2},
    };
    // At 8 a push of one cell takes two frames instead of the eight at the default of 2, which
    // keeps the expected paths short.
    settings.blokSpeedStep = 8;
    for (const Case& c : cases) {
        resetGameState();
        setBoard(c.before);
        gs.shooter.side = c.side;
        gs.shooter.position = c.p;
        gs.rules.loaded = 6;
        gs.rules.next = 5;
        ASSERT_EQ(shoot(), harness::Finished) << c.name;
        for (const Snap& s : shotFrames) EXPECT_FALSE(s.ready) << c.name;
        EXPECT_TRUE(gs.shooter.ready) << c.name;

        bool column = c.side == Top || c.side == Bottom;
        std::vector<int> path;
        // In the set case the knocked-off blok already flies during the three resolving frames, at
        // 100, 108 and 116. Its last step from 236 is cut to end at 240.
        for (const Snap& s : shotFrames) path.push_back(column ? s.y : s.x);
        EXPECT_EQ(path, c.path) << c.name;
        ASSERT_EQ(shotFrames.size(), c.path.size()) << c.name;
        for (size_t i = 0; i < shotFrames.size(); ++i)
            EXPECT_EQ(shotFrames[i].kind, (int)i < c.loadedFrames ? 6 : c.ejectedKind) << c.name << " " << i;
    }
}

TEST_F(Engine, OddOrBrokenSpeedStepsStillEndTheShot) {
    // Among these are steps that do not divide 16, that are not positive and that exceed a whole
    // cell, with which a flight could jump over its stop and never end.
    for (int step : {3, 5, 7, 0, -4, 1, 250}) {
        resetGameState();
        settings.blokSpeedStep = step;
        // The shot from the top closes the gap and fills the column. The second shot, the 5 loaded
        // by then, comes from below, drives the 6 at the top out to 0 and stays in the bottom row.
        setBoard({"1", "2", ".", "1", "2", "1", "2", "1", "2", "1"});
        gs.rules.loaded = 6;
        gs.rules.next = 5;
        ASSERT_EQ(shoot(), harness::Finished) << "step " << step;  // gap at row 2
        EXPECT_TRUE(boardAtRest()) << step;
        gs.shooter.side = Bottom;  // now a full column: the top blok is knocked off
        ASSERT_EQ(shoot(), harness::Finished) << "step " << step;
        EXPECT_TRUE(boardAtRest()) << step;
        EXPECT_EQ(shotFrames.back().y, 0) << step;
        EXPECT_EQ(boardRows()[9][0], '5') << step;
    }
}

TEST_F(Engine, NextKindComesFromTheBoardOrAnyKindWhenItIsEmpty) {
    for (int& k : gs.rules.kindCounts) k = 0;
    // Index 0 counts empty cells and must not lead to a blok of kind 0.
    gs.rules.kindCounts[0] = 100;
    bool seen[7] = {};
    // The pick is random; with 600 draws the chance of missing one of six kinds is negligible.
    for (int i = 0; i < 600; ++i) {
        gs.rules = nextLoaded(gs.rules);
        int k = gs.rules.next;
        ASSERT_GE(k, 1);
        ASSERT_LE(k, 6);
        seen[k] = true;
    }
    for (int k = 1; k <= 6; ++k) EXPECT_TRUE(seen[k]) << k;

    // One counted blok outweighs the 100 empty cells: each draw now has to give its kind.
    gs.rules.kindCounts[4] = 1;
    for (int i = 0; i < 100; ++i) {
        gs.rules = nextLoaded(gs.rules);
        ASSERT_EQ(gs.rules.next, 4);
    }

    // An emptied board: a shot into any line still reloads.
    setBoard({});
    gs.rules.loaded = 3;
    gs.rules.next = 2;
    ASSERT_EQ(shoot(), harness::Finished);
    EXPECT_EQ(gs.rules.loaded, 2);
    EXPECT_GE(gs.rules.next, 1);
}

// ---- Sets and scoring ----

TEST_F(Engine, ResolveShowsAndBooksTheTurnsSets) {
    // What the sets are is the rules' (see the core's tests); here the view
    // must show and book exactly what the turn says, moment by moment.
    struct Case {
        const char* name;
        Rows board;
        ShooterSide side;
        int position;
    } cases[] = {
        {"one set of three", {"1.1"}, Left, 1},
        {"two groups of different kinds", {"1", "1", ".", "2", "2", "2"}, Top, 1},
        {"a knock-off makes a set", {"2", "1", "1", "1", "1", "1", "1", "1", "1", "3"}, Top, 1},
        {"no set", {"12", "21"}, Top, 1},
    };
    for (const Case& c : cases) {
        resetGameState();
        setBoard(c.board);
        gs.rules.loaded = 1;
        // Starting values that no case should end with, so points left unwritten are noticed.
        gs.lastShot.points = 99;
        gs.rules.scores[1] = 10;
        gs.mode = ChallengeMode;
        modeHooks.afterShot[ChallengeMode] = countHook;
        hookCalls = 0;
        framesDrawn = 0;
        // Worked out first and handed to resolveShot, so this test covers the resolving frames
        // alone, without a flight.
        const Turn turn = playTurn(gs.rules, c.side, c.position);
        const ShotOutcome& o = turn.outcome;
        // Static because the frame callback captures nothing. It points at a local of this round,
        // so it has to be set anew before each resolveShot.
        static const Turn* shown;
        shown = &turn;
        static std::vector<int> scoresShown, shotsShown;
        scoresShown.clear(), shotsShown.clear();
        // Records what each drawn frame would show. On the first frame the shot is already counted
        // and the sets are gone, but the score is still the old one.
        platform::testHooks.onFrame = [] {
            ++framesDrawn;
            scoresShown.push_back(gs.rules.scores[1]);
            shotsShown.push_back(gs.rules.stats.shotsFired);
            // The sets are gone from the first frame on.
            EXPECT_EQ(boardRows(), rowsOf(shown->setsGone.board));
        };
        resolveShot(turn);

        std::vector<int> sizes(gs.lastShot.setSizes, gs.lastShot.setSizes + gs.lastShot.setCount);
        EXPECT_EQ(sizes, std::vector<int>(o.setSizes, o.setSizes + o.setCount)) << c.name;
        EXPECT_EQ(gs.lastShot.points, o.points) << c.name;
        EXPECT_EQ(gs.lastShot.explodedCount, o.explodedCount) << c.name;
        EXPECT_EQ(framesDrawn, o.miss ? 1 : 3) << c.name;
        // The score follows a frame after the sets go.
        ASSERT_FALSE(scoresShown.empty()) << c.name;
        EXPECT_EQ(scoresShown[0], 10) << c.name;
        EXPECT_EQ(shotsShown[0], 1) << c.name;
        // However the changes were spread over the frames, the rules must end byte for byte as the
        // turn's final state.
        EXPECT_EQ(std::memcmp(&gs.rules, &turn.passed, sizeof gs.rules), 0) << c.name;
        EXPECT_EQ(hookCalls, 1) << c.name;
        // Exploded cells that held a blok at rest animate from here on.
        for (int i = 0; i < o.setCount; ++i)
            for (int j = 0; j < o.sets[i].size; ++j) {
                const CellPos p = o.sets[i].cells[j];
                // Cells of a set that were empty in turn.fired are left out of this check.
                if (turn.fired.board.kind[p.column][p.row]) {
                    EXPECT_FALSE(gs.board[p.column][p.row].explosionDone) << c.name;
                }
            }
    }
}

TEST_F(Engine, MissesCostMoreEachTimeUntilAScoringShot) {
    gs.mode = ChallengeMode;
    modeHooks.afterShot[ChallengeMode] = countHook;
    std::vector<int> scores;
    for (int i = 0; i < 4; ++i) {
        // Only the board is put back. Score and penalty carry over, so the four misses cost 0, 1,
        // 2 and 3.
        setBoard({"12"});
        gs.rules.loaded = 3;
        ASSERT_EQ(shoot(), harness::Finished);
        scores.push_back(gs.rules.scores[1]);
    }
    EXPECT_EQ(scores, (std::vector<int>{0, -1, -3, -6}));
    EXPECT_EQ(gs.rules.missPenalty, 4);
    EXPECT_EQ(hookCalls, 4);  // a shot that reached bloks always runs the hook
    // From the left the shot closes the gap to three bloks of kind 2, worth 3 points: -6 + 3 = -3.
    // A scoring shot also clears the penalty.
    setBoard({"2.2"});
    gs.rules.loaded = 2;
    gs.shooter.side = Left;
    ASSERT_EQ(shoot(), harness::Finished);
    EXPECT_EQ(gs.rules.scores[1], -3);
    EXPECT_EQ(gs.rules.missPenalty, 0);
    // This table counts from 0, so index 1 holds kind 2.
    EXPECT_EQ(gs.rules.stats.destroyedByKind[1], 3);
}

TEST_F(Engine, RecordsRiseOnlyAboveThemselvesAndByMode) {
    struct Case {
        int32_t mode;
        // Whether the mode has a high score of its own that this shot should raise.
        bool noMiss, fixedTimer;
    } cases[] = {{FreePlay, false, false}, {NoMiss, true, false}, {FixedTimer, false, true},
                 {ChallengeMode, false, false}};
    for (const Case& c : cases) {
        resetGameState();
        records = Records{};
        // Both records lie above what the shot reaches, one set and a score of 13, so they must
        // stay as they are.
        records.mostSetsInShot = 5;
        records.overallHighScore = 200;
        gs.mode = c.mode;
        // Player 2 in the challenge shows that points go to the current player, not to a fixed
        // first one.
        gs.rules.currentPlayer = c.mode == ChallengeMode ? 2 : 1;
        gs.rules.scores[gs.rules.currentPlayer] = 10;
        setBoard({"1.1"});
        gs.rules.loaded = 1;
        resolveShot(playTurn(gs.rules, Left, 1));  // one set: 3 points, score 13
        EXPECT_EQ(records.bestShotScore, 3);
        EXPECT_EQ(records.mostBloksInShot, 3);
        EXPECT_EQ(records.mostSetsInShot, 5);
        EXPECT_EQ(records.overallHighScore, 200);
        EXPECT_EQ(records.noMissHighScore, c.noMiss ? 13 : 0) << c.mode;
        EXPECT_EQ(records.fixedTimerHighScore, c.fixedTimer ? 13 : 0) << c.mode;
        EXPECT_EQ(gs.rules.scores[gs.rules.currentPlayer], 13);
    }
    // Carries on from the last round, where player 2 has 13 points. Another set of three makes 16,
    // above 12, so the overall record follows.
    records.overallHighScore = 12;
    gs.mode = FreePlay;
    setBoard({"3.3"});
    gs.rules.loaded = 3;
    resolveShot(playTurn(gs.rules, Left, 1));
    EXPECT_EQ(records.overallHighScore, 16);
}

}  // namespace
