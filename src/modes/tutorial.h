// The tutorial: captions over a live board.
#pragma once

struct TutorialMessage {
    const char* line1;
    const char* line2;
};

extern const TutorialMessage tutorialPage1[5];
extern const TutorialMessage tutorialPage2[9];
extern const TutorialMessage tutorialPage3[10];
extern const TutorialMessage tutorialPage4[1];

extern int tutorialPageIndex;
// The message on show, line 1 above line 2.
extern const char* tutorialLine1;
extern const char* tutorialLine2;

void runTutorial();
void tutorialFrameStep();
