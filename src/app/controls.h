// The state of the console's buttons that outlives one event: the held
// directions and the volume keys. Play, the dialogs, the menus and the grid
// share it.
#pragma once

// The directions a screen holds down: play's, the menu loop's or the grid's.
// Whoever presses the buttons, a person or a computer player, drives the same
// record through the same events.
struct HeldDirections {
    bool up = false;
    bool down = false;
    bool left = false;
    bool right = false;
    // Frames since the last direction press (the repeat clock).
    int frames = 0;
};

struct PlayInput {
    HeldDirections held;
    int volumeStep = 0;
};
// Play's own record (GameState.input refers to it).
extern PlayInput playInput;

// A press of UP, DOWN, LEFT or RIGHT holds it and restarts the repeat clock
// (true when the button was one of them); the caller then moves one step in
// that direction at once, so a tap whose release is already queued behind it
// still counts. A release lets go of what it names, a diagonal both of its.
bool holdForPress(HeldDirections& held, int button);
void releaseHeld(HeldDirections& held, int button);
// The same for play's record.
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
bool repeatDue(HeldDirections& held);
