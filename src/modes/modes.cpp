#include "modes/modes.h"
#include "engine/render.h"
void doNothing() {}
ModeHooks modeHooks = {
    {doNothing, doNothing, advanceTurn, addTimeBonus, doNothing, doNothing},
    {drawStandardPanel, drawStandardPanel, drawPlayersPanel, drawTimerPanel, drawTimerPanel,
     drawNoMissPanel}};
bool gameAbandoned = false;
bool runGame(const GameDef&) { return false; }
void startGameClock() {}
void stopGameClock() {}
uint32_t clockTick(uint32_t interval, void*) { return interval; }
void pauseGame() {}
void showGoal() {}
void resumeGame() {}
void resetGame() {}
void quitToMenu() {}
void restoreIdleState() {}
void startFreePlay() {}
void startNoMiss() {}
void startFixedTimer() {}
void startRelativeTimer() {}
void startMultiPlayer() {}
void advanceTurn() {}
void addTimeBonus() {}
int timeBonus(int) { return 0; }
