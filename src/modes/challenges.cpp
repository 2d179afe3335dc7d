#include "modes/challenges.h"
const Challenge challenges[25] = {};
void startChallenge(int) {}
void runChallengeGrid() {}
void drawChallengeGrid(int) {}
int levelNeighbour(int, int) { return 0; }
