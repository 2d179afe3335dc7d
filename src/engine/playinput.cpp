#include "engine/playinput.h"

#include <SDL.h>

#include "app/savefile.h"
#include "app/startup.h"
#include "engine/shot.h"
#include "modes/modes.h"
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

namespace {

int32_t clampVolume(int32_t v) {
    if (v <= 0) return 0;
    if (v > 199) return 200;
    return v;
}

}  // namespace

void stepVolume(int step) {
    settings.volume = clampVolume(settings.volume + step);
    settings.buttonVolume = clampVolume(settings.buttonVolume + step);
    applyVolume();
}

bool setHeldForPress(int button, bool& up, bool& down, bool& left, bool& right) {
    switch (button) {
        case BtnUp: up = true; return true;
        case BtnDown: down = true; return true;
        case BtnLeft: left = true; return true;
        case BtnRight: right = true; return true;
        default: return false;
    }
}

void clearHeldForRelease(int button, bool& up, bool& down, bool& left, bool& right) {
    switch (button) {
        case BtnUp: up = false; break;
        case BtnDown: down = false; break;
        case BtnLeft: left = false; break;
        case BtnRight: right = false; break;
        case BtnUpLeft: up = left = false; break;
        case BtnDownLeft: down = left = false; break;
        case BtnDownRight: down = right = false; break;
        case BtnUpRight: up = right = false; break;
        default: break;
    }
}

void clearHeldForRelease(int button) {
    PlayInput& in = gs.input;
    clearHeldForRelease(button, in.heldUp, in.heldDown, in.heldLeft, in.heldRight);
}

void releaseButton(int button) {
    if (button == BtnVolUp || button == BtnVolDown)
        gs.input.volumeStep = 0;
    else
        clearHeldForRelease(button);
}

bool moveTickDue() {
    bool due = gs.input.moveTick;
    gs.input.moveTick = !due;
    return due;
}

void shooterMoveStep() {
    const PlayInput& in = gs.input;
    if (moveTickDue())
        moveShooter(gs.shooter.side, gs.shooter.position, in.heldUp, in.heldDown, in.heldLeft,
                    in.heldRight);
}

namespace {

// Returns false when the game was abandoned from the pause page: the rest of
// this step's events are left queued for the menu that takes over.
bool pressButton(int button) {
    PlayInput& in = gs.input;
    if (setHeldForPress(button, in.heldUp, in.heldDown, in.heldLeft, in.heldRight)) return true;
    switch (button) {
        case BtnStart:
            pauseGame();
            if (gameAbandoned) return false;
            break;
        case BtnSelect: showGoal(); break;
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
    SDL_Event event;
    while (platform::pollEvent(&event)) {
        switch (event.type) {
            case SDL_JOYBUTTONDOWN:
                if (!pressButton(event.jbutton.button)) return;
                break;
            case SDL_JOYBUTTONUP: releaseButton(event.jbutton.button); break;
            case SDL_QUIT: gs.endCode = Stopped; break;
            default: break;
        }
    }

    shooterMoveStep();

    if (in.volumeStep != 0) stepVolume(in.volumeStep);
}
