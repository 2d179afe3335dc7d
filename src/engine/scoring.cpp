#include "engine/scoring.h"
FillCell fillCells[10];
int fillCount = 0;
int explosionChannel = 0;
void floodFill(int, int, int) {}
void resolveShot(int, int) {}
int shotPoints(const int*, int) { return 0; }
