// The menu loop behind every page, and the options' side effects.
#pragma once

void runMenuLoop();
// Gives the modes the menu loop for the pause page. Start-up calls it first.
void connectMenuHooks();
// Steps the current item by d (+1 RIGHT, -1 LEFT) with its side effects.
void stepCurrentItem(int d);
// START, X or Y on the current page.
void backStep();

// Runs of the menu loop on the stack now. Games unwind back to the loop that
// started them, so this stays at 1 in the menus and 2 while paused.
extern int menuLoopDepth;
