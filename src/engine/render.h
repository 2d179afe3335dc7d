// Drawing of one play frame: backdrop, shooter, board and status panel.
#pragma once

#include "engine/gamestate.h"

void renderGameFrame();
// One frame of an animation: drawn, then shown.
void animationFrame();
// The coach's marks, while a hint is shown.
void drawHint();
// "DEMO" on the board while the demo plays.
void drawDemoMark();
// The current mode's status panel.
void drawStatusPanel();
void drawShooter();
void drawBoard();
void drawCell(BlokType kind, BoardCell& cell, int x, int y);
// One slide step of a cell toward its targets (never past them).
void slideStep(BoardCell& cell);
// The step actually used: Settings.blokSpeedStep, or 2 when it is below 1.
int effectiveSpeedStep();

void drawStandardPanel();
void drawNoMissPanel();
void drawPlayersPanel();
void drawTimerPanel();
