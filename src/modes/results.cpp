#include "modes/results.h"
void showResults(int) {}
const char* rankLetter(int, int, bool* red) { *red = false; return "C"; }
int unlockNeighbours(int, int*) { return 0; }
void resultTitle(int, char* buf, int size) { if (size > 0) buf[0] = 0; }
