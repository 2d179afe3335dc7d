// The console's buttons as joystick-0 button numbers: all the game ever reads.
#pragma once

#include <cstdint>

enum Button : int {
    BtnUp = 0, BtnUpLeft = 1, BtnLeft = 2, BtnDownLeft = 3, BtnDown = 4,
    BtnDownRight = 5, BtnRight = 6, BtnUpRight = 7, BtnStart = 8, BtnSelect = 9,
    BtnL = 10, BtnR = 11, BtnA = 12, BtnB = 13, BtnX = 14, BtnY = 15,
    BtnVolUp = 16, BtnVolDown = 17, BtnClick = 18,
    ButtonCount = 19,
    // The desktop's H key: a hint. The console asks through the pause page.
    BtnHint = 19
};

// A set of buttons, one bit each.
typedef uint32_t ButtonSet;
constexpr ButtonSet buttonBit(int button) { return (ButtonSet)1 << button; }
constexpr ButtonSet AllButtons = buttonBit(ButtonCount) - 1;
constexpr ButtonSet VolumeButtons = buttonBit(BtnVolUp) | buttonBit(BtnVolDown);
// The four that step a cursor or the shooter; diagonals only release them.
constexpr ButtonSet DirectionButtons =
    buttonBit(BtnUp) | buttonBit(BtnDown) | buttonBit(BtnLeft) | buttonBit(BtnRight);
// Yes, no, choose and back: what every dialog and menu page takes.
constexpr ButtonSet ChoiceButtons = buttonBit(BtnA) | buttonBit(BtnB) | buttonBit(BtnX) |
                                    buttonBit(BtnY) | buttonBit(BtnStart) | buttonBit(BtnClick);
