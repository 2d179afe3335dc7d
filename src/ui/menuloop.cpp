#include "ui/menuloop.h"
void runMenuLoop() {}
void drawMenuPage() {}
void stepCurrentItem(int) {}
void backStep() {}
void applyOptions() {}
