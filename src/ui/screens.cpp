#include "ui/screens.h"
void showIntro() {}
void showHighScores() {}
