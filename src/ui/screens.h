// The intro sequence and the High Scores screen.
#pragma once

void showIntro();
void showHighScores();
