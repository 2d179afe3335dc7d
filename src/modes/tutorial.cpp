#include "modes/tutorial.h"
const TutorialMessage tutorialPage1[5] = {};
const TutorialMessage tutorialPage2[9] = {};
const TutorialMessage tutorialPage3[10] = {};
const TutorialMessage tutorialPage4[1] = {};
int tutorialPageIndex = 0;
void runTutorial() {}
void tutorialFrameStep() {}
