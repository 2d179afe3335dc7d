// The rules of a shot as values: push, knock-off, sets, points and the next
// kind. No screen, no globals, no allocation, so anything that has to think
// about a board (the play view, a hint, a computer player, a check) asks here.
#pragma once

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

// The sets part alone, on a board whose line has already settled: a column
// 0..9 with row -1, or a row 0..9 with column -1.
ShotOutcome lineOutcome(const BoardKinds& settled, int column, int row, int missPenalty);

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
