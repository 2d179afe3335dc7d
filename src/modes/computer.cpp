#include "modes/computer.h"

#include "core/coach.h"
#include "engine/gamestate.h"
#include "platform/platform.h"

namespace {

enum Phase { Think, Walk, Aim, Release };

struct Driver {
    Phase phase = Think;
    ShotPlace target{Top, 1};
    int wait = 0;
    int held = -1;  // the direction button pressed last frame, -1 none
    int player = 0; // whose plan this is
    uint32_t random = 1;
};
Driver driver;
// A shot told from outside, walked to instead of a plan of our own.
bool told = false;
ShotPlace toldTarget{Top, 1};

int buttonFor(WalkStep s) {
    switch (s) {
        case StepUp: return BtnUp;
        case StepDown: return BtnDown;
        case StepLeft: return BtnLeft;
        case StepRight: return BtnRight;
        default: return -1;
    }
}

void plan() {
    if (told) {
        driver.target = toldTarget;
        driver.player = gs.rules.currentPlayer;
        driver.phase = Walk;
        driver.wait = 0;
        return;
    }
    SeatView v = seatView(gs.rules, ShotPlace{gs.shooter.side, gs.shooter.position});
    int skill = gs.computerSkill < Easy ? Easy : gs.computerSkill > Expert ? Expert : gs.computerSkill;
    driver.target = chooseShot((Skill)skill, v, driver.random).place;
    driver.player = gs.rules.currentPlayer;
    driver.phase = Walk;
    driver.wait = 0;
}

}  // namespace

bool computerToPlay() {
    return gs.computerSeats > 0 && gs.rules.currentPlayer > gs.rules.playerCount - gs.computerSeats;
}

void computerShootAt(ShotPlace target) {
    told = true;
    toldTarget = target;
    // A plan of its own for this seat gives way.
    if (driver.phase == Walk || driver.phase == Aim) driver.phase = Think;
    driver.wait = 0;
}

bool computerShotTold() { return told; }

void computerForgetTold() { told = false; }

void computerGameStart() {
    told = false;
    driver = Driver{};
    driver.random = computerSeed(gs.rules.board);
}

void computerStep() {
    // A replay already holds every press the computers made.
    if (platform::replayPlaying()) return;
    // Let go of last frame's press first, as a thumb would, even when the
    // shot has passed the turn on.
    if (driver.phase == Release) {
        platform::feedButton(BtnA, false);
        driver.phase = Think;
        return;
    }
    if (driver.held >= 0) {
        platform::feedButton(driver.held, false);
        driver.held = -1;
        return;
    }
    if ((!computerToPlay() && !told) || !gs.shooter.ready) {
        driver.phase = Think;
        return;
    }
    if (driver.phase != Think && driver.player != gs.rules.currentPlayer) driver.phase = Think;
    if (driver.wait > 0) {
        --driver.wait;
        return;
    }
    switch (driver.phase) {
        case Think:
            plan();
            break;
        case Walk: {
            // Asked again each step, so a shooter moved by anyone is still led home.
            WalkStep s = firstStep(ShotPlace{gs.shooter.side, gs.shooter.position}, driver.target);
            if (s == StepNone) {
                driver.phase = Aim;
                driver.wait = ComputerAimFrames;
                break;
            }
            driver.held = buttonFor(s);
            platform::feedButton(driver.held, true);
            driver.wait = ComputerStepFrames - 2;
            break;
        }
        case Aim:
            platform::feedButton(BtnA, true);
            driver.phase = Release;
            told = false;
            break;
        case Release:
            break;
    }
}
