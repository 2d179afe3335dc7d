// The state of the console's buttons that outlives one event: the held
// directions and the volume keys. Play, the dialogs, the menus and the grid
// share it.
#pragma once

struct PlayInput {
    bool heldUp = false;
    bool heldDown = false;
    bool heldLeft = false;
    bool heldRight = false;
    int volumeStep = 0;
    bool moveTick = false;
};
// Play's own flags (GameState.input refers to this record).
extern PlayInput playInput;

// Held-direction flags: play's own, or a screen's (menu loop, challenge grid).
// A press of UP, DOWN, LEFT or RIGHT sets its flag (true when the button was
// one of them); a release clears the flags it names, a diagonal both of its.
bool setHeldForPress(int button, bool& up, bool& down, bool& left, bool& right);
void clearHeldForRelease(int button, bool& up, bool& down, bool& left, bool& right);
// The same for play's flags.
void clearHeldForRelease(int button);
// A released button as play, the tutorial and the dialogs take it: the volume
// keys stop the volume step, the pad clears its held directions.
void releaseButton(int button);

// The alternating move tick: false on the call that sets it, true (and
// cleared) on the next, so held directions act every second frame.
bool moveTickDue();
