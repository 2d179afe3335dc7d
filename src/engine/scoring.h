// Sets, explosions and scoring after a shot.
#pragma once

struct FillCell {
    int column;
    int row;
};

extern FillCell fillCells[10];
extern int fillCount;
extern int explosionChannel;

// cameFrom: 0 none, 1 up, 2 right, 3 down, 4 left.
void floodFill(int column, int row, int cameFrom);
// A column 0..9 with row -1, or a row 0..9 with column -1.
void resolveShot(int column, int row);
// Points of a shot: sets x sum(2 x size - 3).
int shotPoints(const int* setSizes, int setCount);
