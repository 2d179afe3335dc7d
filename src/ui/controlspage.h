// The Controls page, reached from Options: the keys and the pad button of
// each console button, rebound by choosing a row and pressing the new one.
// On the handheld it only shows its fixed buttons.
#pragma once

// Runs the page behind the doors and comes back to the Options page.
void runControlsPage();

// How long the page waits for the new key before it gives up (5 seconds).
constexpr int CaptureFrames = 150;
