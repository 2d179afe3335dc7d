// The results panel, the final board and the completion sequence.
#pragma once

enum ResultOutcome : int {
    OutcomeStatistics = 0,
    OutcomeFailed = -1,
    OutcomeMultiPlayer = 27,
    OutcomeOutOfTime = 32,
    OutcomeMissed = 33
};

void showResults(int outcome);

// Rank letter for a score and outcome; *red set for the red "F".
const char* rankLetter(int score, int outcome, bool* red);
// Applies the unlock rule for level n; writes the levels opened into
// unlocked (up to 4) and returns how many.
int unlockNeighbours(int level, int* unlocked);
// The title line for an outcome into buf.
void resultTitle(int outcome, char* buf, int size);
