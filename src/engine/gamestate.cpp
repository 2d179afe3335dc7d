#include "engine/gamestate.h"
GameState gs;
void resetGameState() {}
BlokType randomKind() { return 1; }
void newBoard() {}
