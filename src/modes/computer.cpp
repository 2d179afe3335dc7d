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
    SeatView v;
    v.board = boardKinds();
    v.loaded = gs.shooter.blok.kind;
    v.next = gs.nextBlok.kind;
    v.missPenalty = gs.missPenalty;
    v.from = ShotPlace{gs.shooter.side, gs.shooter.position};
    v.othersPlayNext = gs.playerCount > 1;
    int skill = gs.computerSkill < Easy ? Easy : gs.computerSkill > Hard ? Hard : gs.computerSkill;
    driver.target = chooseShot((Skill)skill, v, driver.random).place;
    driver.player = gs.currentPlayer;
    driver.phase = Walk;
    driver.wait = 0;
}

}  // namespace

bool computerToPlay() {
    return gs.computerSeats > 0 && gs.currentPlayer > gs.playerCount - gs.computerSeats;
}

void computerGameStart() {
    driver = Driver{};
    uint32_t h = 2166136261u;
    for (int c = 0; c < BoardSize; ++c)
        for (int r = 0; r < BoardSize; ++r) h = (h ^ (uint32_t)gs.board[c][r].kind) * 16777619u;
    driver.random = h ? h : 1;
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
    if (!computerToPlay() || !gs.shooter.ready) {
        driver.phase = Think;
        return;
    }
    if (driver.phase != Think && driver.player != gs.currentPlayer) driver.phase = Think;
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
            break;
        case Release:
            break;
    }
}
