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
// A game's own part of the panel (an online game's ratings and rematch):
// drawn over it, moved on once a frame while it waits, and offered each
// button first. Null parts: none; the panel is as ever.
enum ResultsStep : int { ResultsStay, ResultsRedraw, ResultsLeave };
struct ResultsHook {
    void (*draw)() = nullptr;
    ResultsStep (*step)() = nullptr;
    bool (*press)(int button) = nullptr;  // true: taken
};
extern ResultsHook resultsHook;
// The outcome the last results screen showed (for tests and diagnostics).
extern int lastResultOutcome;

// Rank letter for a score and outcome; *red set for the red "F".
const char* rankLetter(int score, int outcome, bool* red);
// Neighbours of level n in the 5 x 5 grid, in unlock order (direction 0 up,
// 1 right, 2 down, 3 left); 0 = none.
int levelNeighbour(int level, int direction);
// Applies the unlock rule for level n (nothing once it is Completed); writes
// the levels opened into unlocked (up to 4, in unlock order) and returns how many.
int unlockNeighbours(int level, int* unlocked);
// The title line for an outcome into buf.
void resultTitle(int outcome, char* buf, int size);
// The score line of a multi-player game ("1P: %i 2P: %i ...") into buf.
void playersLine(char* buf, int size);
// Which seats were computers, and their skill; empty when none were.
void computersLine(char* buf, int size);
// Line i (0..10) of the credits, role lines padded to 25 characters.
void creditsLine(int i, char* buf, int size);
constexpr int CreditsLines = 11;
