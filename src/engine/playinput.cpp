#include "engine/playinput.h"

#include <SDL.h>

#include "app/assets.h"
#include "app/controls.h"
#include "engine/shot.h"
#include "platform/desktop.h"
#include "platform/platform.h"

PlayHooks playHooks = {};

bool shooterPressStep(int button) {
    if (!holdForPress(gs.input.held, button)) return false;
    moveShooter(gs.shooter.side, gs.shooter.position, button == BtnUp, button == BtnDown,
                button == BtnLeft, button == BtnRight);
    return true;
}

void shooterMoveStep() {
    HeldDirections& held = gs.input.held;
    if (repeatDue(held))
        moveShooter(gs.shooter.side, gs.shooter.position, held.up, held.down, held.left, held.right);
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
        case BtnHint: showHint(); break;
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
    if (playHooks.computerStep) playHooks.computerStep();
    SDL_Event event;
    while (platform::pollEvent(&event)) {
        switch (event.type) {
            case SDL_JOYBUTTONDOWN:
                // Any button of a person's ends the demo at once.
                if (gs.demo && !platform::lastEventFed()) {
                    gameAbandoned = true;
                    return;
                }
                if (!pressButton(event.jbutton.button)) return;
                break;
            case SDL_JOYBUTTONUP: releaseButton(event.jbutton.button); break;
            case SDL_QUIT: gs.endCode = Stopped; break;
            case SDL_ACTIVEEVENT:
                // A window put away mid-game pauses it, as START would.
                if (platform::focusLost(event) && !gs.demo && !pressButton(BtnStart)) return;
                break;
            default: break;
        }
    }

    shooterMoveStep();

    if (in.volumeStep != 0) stepVolume(in.volumeStep);
}
