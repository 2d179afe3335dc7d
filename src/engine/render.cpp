#include "engine/render.h"
void renderGameFrame() {}
void drawShooter() {}
void drawBoard() {}
void drawCell(BoardCell&, int, int) {}
void slideStep(BoardCell&) {}
int effectiveSpeedStep() { return 2; }
void drawStandardPanel() {}
void drawNoMissPanel() {}
void drawPlayersPanel() {}
void drawTimerPanel() {}
