// The common frame of every game: mode tables, game clock, pause and end.
#pragma once

#include "engine/gamestate.h"
#include "engine/replay.h"

void doNothing();

// Fills the engine's tables with the modes' behaviour (after-shot hooks, status
// panels, START and SELECT in play). Start-up calls it first.
void connectModeHooks();

// How a kind of game plays: one row per menu mode and per challenge level.
struct GameDef {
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
    // Draws the screen behind the doors after the results; null: the main page.
    void (*endScreen)();
    // Once a frame in place of the buttons' play step (an online game reads
    // the network and takes other seats' shots there); null: playInputStep.
    void (*inputStep)() = nullptr;
    // The status panel in place of the mode's own (an online game's line over
    // the players); null: the mode's.
    void (*statusPanel)() = nullptr;
    // The pause page's "Reset Game" in place of its own (an online game asks
    // the server again instead of dealing); null action: Reset Game.
    const char* resetLabel = nullptr;
    void (*resetAction)() = nullptr;
    // No hints: H does nothing and the pause page has no "Show Hint".
    bool noHints = false;
    // Hears the game's recording as it is made (the ranked daily sends it on).
    RecordingListener witness = nullptr;
};
// What one game is to be, as the menus, a replay's header, the demo or a test
// chose it. Nothing else feeds runGame; the replay header keeps the same values.
struct GameSetup {
    int32_t mode = FreePlay;     // GameMode the game plays under
    int32_t level = 0;           // the challenge level 1..25, or 0
    int32_t players = 1;         // Multi-Player: 2..6 seats
    int32_t turnLimit = 0;       // Multi-Player: turns in all
    int32_t computerSeats = 0;   // the last seats are computers...
    int32_t computerSkill = 0;   // ... of this skill (0 Easy, 1 Normal, 2 Hard, 3 Expert)
    int32_t blokSpeedStep = 2;   // 2, 4 or 8
    int32_t blokSet = 1;         // 1 or 2
    // A board everybody shares (the daily): dealt from this seed over the
    // board a fresh start has, not over the last game's.
    bool fixedSeed = false;
    uint64_t seed = 0;
    // A game already under way (an online game rebuilt from its history):
    // play goes on from this state, with no deal, no first-player dialog and
    // no replay of its own (the caller holds the saves).
    bool resume = false;
    RulesState resumeState{};
};

// A game of this mode with the options as they stand (one player).
GameSetup menuSetup(int32_t mode);
// A Multi-Player game of this table.
GameSetup multiPlayerSetup(int32_t players, int32_t turnLimit, int32_t computers, int32_t skill);

// Runs a whole game; returns false when a challenge's goal was declined or the
// game was abandoned from the pause page. A menu game ends showing the main
// page, a challenge showing the grid (level 1 selected), doors open. The
// setup's speed and blok set become the options (the pause page may change
// them from there); a caller that must not keep them holds the saves.
bool runGame(const GameSetup& setup, const GameDef& def);
// A menu mode's game: runGame with the mode's row of the table.
bool playMenuGame(const GameSetup& setup);
// Set by a challenge's goal dialog when the player asked to watch the level's
// best game instead (the level); runGame has then returned false.
extern int goalWatchLevel;

// One periodic 1000 ms timer ticking gs.countdown down. If the platform
// refuses the timer, the game loop counts 30 presented frames as a second.
void startGameClock();
void stopGameClock();
uint32_t clockTick(uint32_t interval, void* param);

// The menu loop that runs the pause page, filled in by the menus at start-up.
extern void (*pauseMenuLoop)();

void pauseGame();
void showGoal();
void resumeGame();
void resetGame();
void quitToMenu();
void restoreIdleState();

// The game a menu mode plays (FreePlay, NoMiss, FixedTimer, RelativeTimer or
// MultiPlayer); Free Play's for any other value.
const GameDef* menuGame(int32_t mode);

// Menu modes, with the options as they stand.
void startFreePlay();
void startNoMiss();
void startFixedTimer();
void startRelativeTimer();

// End tests shared by the menu modes and the challenges.
bool outOfTime();  // the clock has gone below zero
bool missed();     // a miss since the last scoring shot

// The pause page's "Show Hint": back to the game with the coach's marks.
void hintFromPause();

// A demo game: computers play Multi-Player on a fresh board, the music lower
// and "DEMO" on the board, until its turns are up or any button is pressed.
// It writes nothing. The caller draws its own screen again afterwards.
void runDemo();
// Thirty seconds without a button on the title or the main menu.
constexpr int DemoIdleFrames = 900;

void addTimeBonus();
// n - n / 5 seconds for n bloks.
int timeBonus(int exploded);
