// The one record of the running game: board, shooter, scores and counters.
#pragma once

#include <atomic>
#include <cstdint>

#include "app/controls.h"
#include "core/modes.h"
#include "core/rules.h"

// Where a cell's picture is on the screen and how far its explosion has got.
// The kinds are the rules state's; this is only the view's.
struct BoardCell {
    int x = 0;
    int y = 0;
    int explosionFrame = 0;
    int targetY = 0;
    int targetX = 0;
    bool explosionDone = false;
};

constexpr int BoardCells = 12;    // array size; columns/rows 10 and 11 stay empty
typedef BoardCell Board[BoardCells][BoardCells];  // [column][row]

// Home position of cell index i (column or row) on the screen.
constexpr int cellHome(int i) { return 16 * i + 40; }

struct Shooter {
    BoardCell blok;
    ShooterSide side = Top;
    int position = 1;  // 1..10
    bool ready = true;
};


enum GameEnd : int32_t { Running = 0, Stopped = 1, Reached = 2 };

// The coach's answer on the board until the next shot: where the shooter
// should stand, and what the shot from there makes.
struct HintMark {
    bool shown = false;
    ShooterSide side = Top;
    int position = 1;
    int points = 0;
};

struct GameState {
    // The game as the rules see it: board, kinds, scores, turn, counters and
    // the generator; the one copy there is. It changes by what the core
    // returns, but for a replay's board before its deal and the idle reset.
    RulesState rules{};
    // The view's pictures: the cells as they slide and explode, the shooter,
    // and the "Next:" blok's cell.
    Board board;
    Shooter shooter;
    BoardCell nextBlok;
    // What the last shot that reached a blok did, for the modes' judgements.
    ShotOutcome lastShot{};
    PlayInput& input = playInput;

    int32_t mode = FreePlay;
    int32_t endCode = Running;
    const char* goalText = "";
    std::atomic<int32_t> countdown{0};
    int32_t creditedTime = 0;
    int32_t startSeconds = 0;
    int32_t endSeconds = 0;
    // Hints shown in this game; such a game sets no record.
    int32_t hintsUsed = 0;
    // The ranked daily: H and the pause page's "Show Hint" are not there.
    bool hintsOff = false;
    // Multi-Player: the last computerSeats seats are computers of this skill
    // (0 Easy, 1 Normal, 2 Hard).
    int32_t computerSeats = 0;
    int32_t computerSkill = 0;
    HintMark hint;
    // The demo: computers play and any button ends it.
    bool demo = false;
};
extern GameState gs;

// The records as a game found them; a game that shows a hint puts them back.
void noteRecordsAtStart();
// Whether this game may still raise a record.
bool recordsOpen();
// Marks the best shot on the board for the shooter's loaded blok. The first
// hint of a game puts the records back as the game found them.
void showHint();

// Behaviour per mode, filled in by the modes at start-up: what happens after a shot that
// reached a blok, and which status panel a frame shows.
typedef void (*ModeHook)();
struct ModeHooks {
    ModeHook afterShot[GameModeCount];
    ModeHook statusPanel[GameModeCount];
};
extern ModeHooks modeHooks;

// Set by "Quit to Menu": the paused game is dropped and play unwinds to the
// menu loop that started it, instead of nesting another menu loop. runGame
// clears it again for a menu game; for a challenge it stays set when runGame
// returns false, so the grid knows to unwind too, and the grid clears it.
extern bool gameAbandoned;

// Back to the values the program starts with (tests reuse the one record).
void resetGameState();

// The game's own randomness (the deal, every blok, Multi-Player's first
// player) comes from the rules' generator in gs.rules, seeded per game, so
// that a replay deals the same game again. Cosmetic randomness (stars,
// music) keeps to rand() and never draws from it.
// A seed for a new game: the clock's nanoseconds and a counter. When
// fixedGameSeed is not 0 it is used and counted up instead, so that scripted
// runs (the monkey, the golden replays' recorder) deal the same games again.
uint64_t freshGameSeed();
extern uint64_t fixedGameSeed;

// The view of a freshly dealt board: every cell at home, no explosion, the
// shooter at the top left, no hint, no held direction.
void freshBoardView();
