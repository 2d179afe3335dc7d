// The rules of the game as values: the deal, a shot (push, knock-off, sets,
// points), the next kind and the turn. No screen, no globals, no allocation,
// so anything that has to think about a board (the play view, a hint, a
// computer player, self-play, a check) asks here.
#pragma once

#include <cstddef>
#include <cstdint>

typedef int32_t BlokType;  // 0 empty, 1..6 the six kinds

// Raise it with every change that makes a recorded game play out otherwise
// (a rule here, a mode's end test, the deal, the clock), and record the golden
// replays again: a replay of other rules is refused rather than shown wrong.
constexpr int32_t RulesVersion = 1;

enum ShooterSide : int32_t { Top = 0, Right = 1, Bottom = 2, Left = 3 };

constexpr int BoardSize = 10;  // play area

// The kinds of the play area, [column][row].
struct BoardKinds {
    BlokType kind[BoardSize][BoardSize];
};

struct CellPos {
    int column;
    int row;
};

// A flood fill's record: ten places, the last one overwritten past the cap.
struct FloodFill {
    CellPos fillCells[10];
    int fillCount;
    bool entered[BoardSize][BoardSize];
};

// cameFrom: 0 none (starts a new fill), 1 up, 2 right, 3 down, 4 left.
void floodFill(const BoardKinds& board, FloodFill& fill, int column, int row, int cameFrom);

// Points of a shot: sets x sum(2 x size - 3).
int shotPoints(const int* setSizes, int setCount);

struct ShotSet {
    int size;
    CellPos cells[10];  // in recording order
};

// The line a shot travels and how its bloks move.
struct ShotLine {
    bool column;    // a column (flight along y) or a row (along x)
    int index;      // which column or row
    int direction;  // +1 toward higher indices, -1 toward lower
};

// One blok that changes cell along the line (indices along it).
struct BlokMove {
    int from;  // -1: the shot blok, from the shooter
    int to;    // -1: knocked off the board
};

struct ShotOutcome {
    ShotLine line;
    bool reached;     // false: the line was empty and the blok flew across
    int nearest;      // indices along the line, -1 when not reached
    int farthest;
    int gap;          // the first empty cell the push met, -1 when none
    BlokType knocked; // the kind knocked off the far end, 0 when none
    int moveCount;
    BlokMove moves[BoardSize + 1];
    // Sets in the order found along the line, their cells as recorded.
    int setCount;
    ShotSet sets[BoardSize];
    int setSizes[11];
    int explodedCount;
    int destroyedByKind[6];
    int points;        // 0 for a miss
    bool miss;         // nothing exploded
    int scoreChange;   // points, or minus the miss penalty
    int missPenaltyAfter;
    BoardKinds after;  // the board once the sets have gone
    int kindCounts[8]; // of `after`, empty cells under 0
};

// Everything one shot does. `position` is 1..10 along `side`; `missPenalty` is
// what a miss costs now.
ShotOutcome shotOutcome(const BoardKinds& board, ShooterSide side, int position, BlokType loaded,
                        int missPenalty);

// The line a shooter at (side, position) faces.
ShotLine shotLine(ShooterSide side, int position);

// One movement step of the shooter round the edge from held directions
// (horizontal rule, then vertical).
void moveShooter(ShooterSide& side, int& position, bool up, bool down, bool left, bool right);

// A source of random kinds 1..6, passed in by the caller.
struct KindDraw {
    BlokType (*draw)(void* context);
    void* context;
};

// The next blok: a kind the counts still find on the board, or any kind when
// the board is empty.
BlokType nextKind(const int kindCounts[8], KindDraw source);

// ---- A whole game's rules state ----

struct RulesStats {
    int32_t shotsFired;
    int32_t destroyedTotal;
    int32_t destroyedByKind[6];
};

// Everything the rules carry from one shot to the next. A plain value: self-
// play copies it, the play view shows it, a replay's check value hashes it.
struct RulesState {
    BoardKinds board;
    // Counted after a deal and after a scoring shot only: a miss that knocks
    // a blok off leaves them as they were, and the next kind is drawn by them.
    int32_t kindCounts[8];
    int32_t scores[7];  // by player 1..6
    int32_t playerCount;
    int32_t currentPlayer;  // 1..playerCount
    int32_t turnsLeft;
    int32_t missPenalty;  // what the next miss costs
    RulesStats stats;
    BlokType loaded;
    BlokType next;
    uint64_t random;  // the game's generator
};

// The game's generator (splitmix64): 0..n-1, the same numbers on every machine.
int32_t randomBelow(uint64_t& random, int32_t n);
// Any kind 1..6.
BlokType drawKind(uint64_t& random);

// A fresh board, dealt row by row with no equal orthogonal neighbours. The
// previous board's kinds to the right and below still count against a cell.
// Scores, counts, stats and the miss penalty start again; the loaded and next
// kinds and the turn stay.
RulesState dealt(const RulesState& s);

// A game's first loaded and next kinds: any kind, whatever the board holds.
RulesState kindsDrawn(const RulesState& s);
// The next blok comes up and a new next one is drawn.
RulesState nextLoaded(const RulesState& s);
// The next player's turn; one turn fewer left.
RulesState turnPassed(const RulesState& s);
// The player who goes first, drawn from the generator.
RulesState firstPlayerDrawn(const RulesState& s);

// ---- A game's start ----

// The state the game starts up with, before any game: one player, the
// generator unseeded, a board dealt over an empty one. The first game deals
// over this board.
RulesState startUpState();

// A game's start in the game's order: the generator seeded, a board dealt
// over `previous`, the first loaded and next kinds drawn. The first player of
// a game of turns is drawn apart (firstPlayerDrawn): the game draws it only
// once the board is on the screen.
RulesState gameDealt(const BoardKinds& previous, uint64_t seed, int32_t players, int32_t turns);

// A whole start, for programs with no screen: gameDealt, then the first
// player in a game of turns.
RulesState newGame(const BoardKinds& previous, uint64_t seed, int32_t players, int32_t turns);

// ---- A turn ----

// A game of turns: more than one player, taking turns.
bool playsTurns(const RulesState& s);

// One turn, as every program plays it: the shot at (side, position), the
// turn passing when the shot reached a blok in a game of turns (a shot into
// an empty line keeps it), then the next kind up. The states in between are
// the moments a shown shot passes through, in this order; a replay's check
// values are taken at whichever one the screen has reached.
struct Turn {
    ShotOutcome outcome;
    RulesState fired;     // the shot counted
    RulesState setsGone;  // the board without its sets, the bloks destroyed by kind
    RulesState shot;      // the score, the miss penalty, the total and the kind counts
    RulesState passed;    // the turn passed, where it passes
    RulesState after;     // the next kind up: where the next turn starts
};
Turn playTurn(const RulesState& s, ShooterSide side, int position);
