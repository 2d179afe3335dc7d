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
    // Frames since the last direction press (the held directions' repeat clock).
    int heldFrames = 0;
};
// Play's own flags (GameState.input refers to this record).
extern PlayInput playInput;

// Held-direction flags: play's own, or a screen's (menu loop, challenge grid).
// A press of UP, DOWN, LEFT or RIGHT sets its flag and restarts the repeat
// clock (true when the button was one of them); the caller then moves one step
// in that direction at once, so a tap whose release is already queued behind
// it still counts. A release clears the flags it names, a diagonal both of its.
bool setHeldForPress(int button, bool& up, bool& down, bool& left, bool& right, int& heldFrames);
void clearHeldForRelease(int button, bool& up, bool& down, bool& left, bool& right);
// The same for play's flags.
void clearHeldForRelease(int button);
// A released button as play, the tutorial and the dialogs take it: the volume
// keys stop the volume step, the pad clears its held directions.
void releaseButton(int button);

// While a direction stays held it repeats RepeatDelay frames after its press,
// then every RepeatInterval frames (15 a second).
constexpr int RepeatDelay = 8;
constexpr int RepeatInterval = 2;
// Once per frame, after the frame's events: true when the held directions
// make their repeat step now.
bool repeatDue(int& heldFrames, bool up, bool down, bool left, bool right);
