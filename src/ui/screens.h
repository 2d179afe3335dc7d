// The loading screen, the intro sequence and the High Scores screen.
#pragma once

// The loading screen (logo, six-line notice, "Loading..."), without flip.
void drawLoadingScreen();
void showIntro();
void showHighScores();
