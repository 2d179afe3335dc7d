#include "engine/playinput.h"

#include <SDL.h>

#include "app/assets.h"
#include "app/controls.h"
#include "engine/shot.h"
#include "platform/desktop.h"
#include "platform/platform.h"

void moveShooter(ShooterSide& side, int& p, bool up, bool down, bool left, bool right) {
    // Right wins over left, up over down; vertical applies to what horizontal left.
    if (right) {
        switch (side) {
            case Top:
                if (p < 10) ++p;
                else side = Right, p = 1;
                break;
            case Bottom:
                if (p < 10) ++p;
                else side = Right, p = 10;
                break;
            case Left: side = Right; break;
            case Right: break;
        }
    } else if (left) {
        switch (side) {
            case Top:
                if (p > 1) --p;
                else side = Left, p = 1;
                break;
            case Bottom:
                if (p > 1) --p;
                else side = Left, p = 10;
                break;
            case Right: side = Left; break;
            case Left: break;
        }
    }
    if (up) {
        switch (side) {
            case Left:
                if (p > 1) --p;
                else side = Top, p = 1;
                break;
            case Right:
                if (p > 1) --p;
                else side = Top, p = 10;
                break;
            case Bottom: side = Top; break;
            case Top: break;
        }
    } else if (down) {
        switch (side) {
            case Left:
                if (p < 10) ++p;
                else side = Bottom, p = 1;
                break;
            case Right:
                if (p < 10) ++p;
                else side = Bottom, p = 10;
                break;
            case Top: side = Bottom; break;
            case Bottom: break;
        }
    }
}

PlayHooks playHooks = {};

bool shooterPressStep(int button) {
    PlayInput& in = gs.input;
    if (!setHeldForPress(button, in.heldUp, in.heldDown, in.heldLeft, in.heldRight, in.heldFrames))
        return false;
    moveShooter(gs.shooter.side, gs.shooter.position, button == BtnUp, button == BtnDown,
                button == BtnLeft, button == BtnRight);
    return true;
}

void shooterMoveStep() {
    PlayInput& in = gs.input;
    if (repeatDue(in.heldFrames, in.heldUp, in.heldDown, in.heldLeft, in.heldRight))
        moveShooter(gs.shooter.side, gs.shooter.position, in.heldUp, in.heldDown, in.heldLeft,
                    in.heldRight);
}

namespace {

// Returns false when the game was abandoned from the pause page: the rest of
// this step's events are left queued for the menu that takes over.
bool pressButton(int button) {
    PlayInput& in = gs.input;
    if (shooterPressStep(button)) return true;
    switch (button) {
        case BtnStart:
            if (playHooks.pause) playHooks.pause();
            if (gameAbandoned) return false;
            break;
        case BtnSelect:
            if (playHooks.showGoal) playHooks.showGoal();
            break;
        case BtnL:
        case BtnR: playRandomTrack(); break;
        case BtnA:
        case BtnB:
        case BtnX:
        case BtnY:
        case BtnClick: fireShot(); break;
        case BtnVolUp: in.volumeStep = 3; break;
        case BtnVolDown: in.volumeStep = -3; break;
        default: break;
    }
    return true;
}

}  // namespace

void playInputStep() {
    PlayInput& in = gs.input;
    // START pauses, SELECT shows the goal, the other choices fire.
    platform::screenInput = {"play", DirectionButtons | ChoiceButtons | buttonBit(BtnSelect)};
    SDL_Event event;
    while (platform::pollEvent(&event)) {
        switch (event.type) {
            case SDL_JOYBUTTONDOWN:
                if (!pressButton(event.jbutton.button)) return;
                break;
            case SDL_JOYBUTTONUP: releaseButton(event.jbutton.button); break;
            case SDL_QUIT: gs.endCode = Stopped; break;
            case SDL_ACTIVEEVENT:
                // A window put away mid-game pauses it, as START would.
                if (platform::focusLost(event) && !pressButton(BtnStart)) return;
                break;
            default: break;
        }
    }

    shooterMoveStep();

    if (in.volumeStep != 0) stepVolume(in.volumeStep);
}
