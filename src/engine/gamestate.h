// The one record of the running game: board, shooter, scores and counters.
#pragma once

#include <atomic>
#include <cstdint>

#include "app/controls.h"
#include "core/rules.h"

struct BoardCell {
    BlokType kind = 0;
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

struct GameStats {
    int shotsFired = 0;
    int destroyedTotal = 0;
    int destroyedByKind[6] = {};
};

struct ShotResult {
    int explodedCount = 0;
    int setCount = 0;
    int setSizes[11] = {};
    int points = 0;
};

enum GameMode : int32_t {
    FreePlay = 0, ChallengeMode = 1, MultiPlayer = 2,
    RelativeTimer = 3, FixedTimer = 4, NoMiss = 5,
    GameModeCount = 6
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
    Board board;
    Shooter shooter;
    BoardCell nextBlok;
    int scores[7] = {};
    int missPenalty = 0;
    int kindCounts[8] = {};
    GameStats stats;
    ShotResult lastShot;
    PlayInput& input = playInput;

    int32_t mode = FreePlay;
    int32_t endCode = Running;
    const char* goalText = "";
    std::atomic<int32_t> countdown{0};
    int32_t creditedTime = 0;
    int32_t startSeconds = 0;
    int32_t endSeconds = 0;
    int32_t playerCount = 1;
    int32_t currentPlayer = 1;
    int32_t turnsLeft = 0;
    // Hints shown in this game; such a game sets no record.
    int32_t hintsUsed = 0;
    // Multi-Player: the last computerSeats seats are computers of this skill
    // (0 Easy, 1 Normal, 2 Hard).
    int32_t computerSeats = 0;
    int32_t computerSkill = 0;
    HintMark hint;
    // The demo: computers play and any button ends it.
    bool demo = false;
};
extern GameState gs;

// The kinds of the play area, for the rules core.
BoardKinds boardKinds();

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
// player) comes from the rules' generator, seeded per game, so that a replay
// deals the same game again. This is its state in the running game. Cosmetic
// randomness (stars, music) keeps to rand() and never draws from it.
extern uint64_t gameRandomState;
void seedGameRandom(uint64_t seed);
// A seed for a new game: the clock's nanoseconds and a counter. When
// fixedGameSeed is not 0 it is used and counted up instead, so that scripted
// runs (the monkey, the golden replays' recorder) deal the same games again.
uint64_t freshGameSeed();
extern uint64_t fixedGameSeed;

// The running game's rules state, as the record holds it now.
RulesState liveRules();
// The record takes a state the rules gave: board kinds, scores, turn, miss
// penalty, stats, kind counts, the loaded and next kinds and the generator.
void takeRules(const RulesState& s);
// Only the counters: all of that but the board and the two kinds.
void takeCounters(const RulesState& s);
// Only the board's kinds.
void takeBoard(const BoardKinds& board);

// Deals a fresh board (the rules' deal over the board it replaces) and clears
// the per-game counters; leaves the loaded and next bloks alone.
void newBoard();
