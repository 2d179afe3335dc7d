// The common frame of every game: mode tables, game clock, pause and end.
#pragma once

#include "engine/gamestate.h"

typedef void (*ModeHook)();

struct ModeHooks {
    ModeHook afterShot[GameModeCount];
    ModeHook statusPanel[GameModeCount];
};
extern ModeHooks modeHooks;

void doNothing();

// Set by "Quit to Menu": the paused game is dropped and play unwinds to the
// menu loop that started it, instead of nesting another menu loop. runGame
// clears it again for a menu game; for a challenge it stays set when runGame
// returns false, so the grid knows to unwind too, and the grid clears it.
extern bool gameAbandoned;

// A game of the common skeleton, described by its values.
struct GameDef {
    int32_t mode;               // GameMode the game plays under
    const char* goalText;
    int particles;              // refillBackdrop count
    bool newTrack;              // random track at the start
    int clockStart;             // 0: no clock; 60 fixed; 20 relative (also creditedTime)
    bool resetClockAfterStart;  // set countdown to clockStart again once the clock runs
    bool challenge;             // Yes/No goal dialog first; ends on the challenge grid
    bool multiPlayer;           // players, turns and the turn-order dialog
    ModeHook hook;              // installed in the ChallengeMode after-shot slot; null: none
    // End tests after each frame, failure first; null when the game has none.
    bool (*failed)();
    bool (*succeeded)();
    int outcomeIfReached;       // results outcome when endCode is Reached
    int outcomeOtherwise;       // ... and otherwise (Stopped)
};
// Runs a whole game; returns false when a challenge's goal was declined or the
// game was abandoned from the pause page. A menu game ends showing the main
// page, a challenge showing the grid (level 1 selected), doors open.
bool runGame(const GameDef& def);

// One periodic 1000 ms timer ticking gs.countdown down. If the platform
// refuses the timer, the game loop counts 30 presented frames as a second.
void startGameClock();
void stopGameClock();
uint32_t clockTick(uint32_t interval, void* param);

void pauseGame();
void showGoal();
void resumeGame();
void resetGame();
void quitToMenu();
void restoreIdleState();

// Menu modes.
void startFreePlay();
void startNoMiss();
void startFixedTimer();
void startRelativeTimer();
void startMultiPlayer();

// End tests shared by the menu modes and the challenges.
bool outOfTime();  // the clock has gone below zero
bool missed();     // a miss since the last scoring shot

void advanceTurn();
void addTimeBonus();
// n - n / 5 seconds for n bloks.
int timeBonus(int exploded);
