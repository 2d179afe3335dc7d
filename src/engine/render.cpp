#include "engine/render.h"

#include <SDL.h>
#include <cstdio>

#include "app/assets.h"
#include "app/settings.h"
#include "platform/platform.h"
#include "ui/draw.h"

int effectiveSpeedStep() {
    // The save file accepts any number; a step that never moves would hang a shot.
    return settings.blokSpeedStep < 1 ? 2 : settings.blokSpeedStep;
}

namespace {

void stepToward(int& value, int target, int s) {
    // Never past the target, so odd steps cannot overshoot for ever.
    if (target > value) value = value + s > target ? target : value + s;
    else if (target < value) value = value - s < target ? target : value - s;
}

}  // namespace

void slideStep(BoardCell& cell) {
    int s = effectiveSpeedStep();
    stepToward(cell.y, cell.targetY, s);
    stepToward(cell.x, cell.targetX, s);
}

void drawCell(BlokType kind, BoardCell& cell, int x, int y) {
    if (kind >= 1 && kind <= 6) {
        blitWhole(assets.blokImages[kind - 1], assets.screen, x, y);
    } else if (!cell.explosionDone) {
        if (cell.explosionFrame > 11 || cell.explosionFrame < 0) {
            cell.explosionFrame = 0;
            cell.explosionDone = true;
        } else {
            blitWhole(assets.explosionFrames[cell.explosionFrame], assets.screen, x, y);
            ++cell.explosionFrame;
        }
    }
}

void drawBoard() {
    for (int r = 0; r < BoardSize; ++r) {
        for (int c = 0; c < BoardSize; ++c) {
            BoardCell& cell = gs.board[c][r];
            slideStep(cell);
            drawCell(gs.rules.board.kind[c][r], cell, cell.x, cell.y);
        }
    }
}

void drawShooter() {
    BoardCell& blok = gs.shooter.blok;
    const BlokType kind = gs.rules.loaded;
    if (!gs.shooter.ready) {
        slideStep(blok);
        drawCell(kind, blok, blok.x, blok.y);
        return;
    }
    int along = 16 * gs.shooter.position + 24;
    switch (gs.shooter.side) {
        case Top: drawCell(kind, blok, along, 5); break;
        case Right: drawCell(kind, blok, 219, along); break;
        case Bottom: drawCell(kind, blok, along, 219); break;
        case Left: drawCell(kind, blok, 5, along); break;
    }
}

void drawHint() {
    const HintMark& h = gs.hint;
    SDL_Surface* s = assets.screen;
    if (!h.shown || !s) return;
    // Marks in the margins only, so no blok is covered: a frame round the
    // place to stand, a bar past the far end of the line, the points in the
    // free corner.
    int along = 16 * h.position + 24;
    int x = 0, y = 0, bx1 = 0, by1 = 0, bx2 = 0, by2 = 0;
    switch (h.side) {
        case Top: x = along, y = 5, bx1 = along, by1 = 203, bx2 = along + 15, by2 = 205; break;
        case Right: x = 219, y = along, bx1 = 34, by1 = along, bx2 = 36, by2 = along + 15; break;
        case Bottom: x = along, y = 219, bx1 = along, by1 = 34, bx2 = along + 15, by2 = 36; break;
        case Left: x = 5, y = along, bx1 = 203, by1 = along, bx2 = 205, by2 = along + 15; break;
    }
    outlineBox(s, x - 1, y - 1, x + 16, y + 16, 255, 255, 0, 255);
    outlineBox(s, bx1, by1, bx2, by2, 255, 255, 0, 255);
    char points[16];
    std::snprintf(points, sizeof points, "%+d", h.points);
    drawTextSmall(s, "Hint:", 2, 4, 255, 255, 0);
    drawTextSmall(s, points, 2, 18, 255, 255, 0);
}

void drawDemoMark() {
    // The board's free bottom-left corner, away from the shooter's places.
    if (gs.demo && assets.screen) drawTextSmall(assets.screen, "DEMO", 3, 222, 255, 255, 255);
}

void drawStatusPanel() {
    if (gs.mode >= 0 && gs.mode < GameModeCount && modeHooks.statusPanel[gs.mode])
        modeHooks.statusPanel[gs.mode]();
}

namespace {

// A watched replay says so above the board, in the panels' boxes, the way
// the rank's red F does; four times as fast while R is held.
void drawReplayMark() {
    SDL_Surface* s = assets.screen;
    bool fast = platform::framesPerWait > 1;
    int x = fast ? 92 : 108;
    outlineBox(s, x, 23, 240 - x, 37, 255, 255, 255, 175);
    drawTextSmall(s, fast ? "REPLAY  x4" : "REPLAY", x + 4, 23, 255, 50, 50);
}

}  // namespace

void animationFrame() {
    renderGameFrame();
    presentFrame();
}

void renderGameFrame() {
    clearScreen();
    drawBackdrop();
    drawShooter();
    drawBoard();
    drawHint();
    drawDemoMark();
    drawStatusPanel();
    if (platform::replayPlaying() && !platform::unseen) drawReplayMark();
}

namespace {

void text(const char* t, int x, int y) { drawTextSmall(assets.screen, t, x, y, 255, 255, 255); }
void number(int n, int x, int y) { drawNumberSmall(assets.screen, n, x, y, 255, 255, 255); }
void box(int x1, int y1, int x2, int y2) { outlineBox(assets.screen, x1, y1, x2, y2, 255, 255, 255, 175); }

// Everything below the first number: score, next blok and the frame round the counters.
void panelLower(int secondNumber, bool perKind) {
    box(245, 50, 315, 64);
    number(secondNumber, 246, 52);
    text("Next:", 246, 64);
    drawCell(gs.rules.next, gs.nextBlok, 272, 78);
    box(245, 100, 315, 236);
    if (!perKind) return;
    text("Troka:", 246, 103);
    box(285, 103, 313, 117);
    number(gs.rules.stats.destroyedTotal, 286, 104);
    for (int i = 0; i < 6; ++i) {
        blitWhole(assets.blokImages[i], assets.screen, 256, 122 + 19 * i);
        box(285, 123 + 19 * i, 313, 137 + 19 * i);
        number(gs.rules.stats.destroyedByKind[i], 286, 124 + 19 * i);
    }
}

void panelBackground() { blitRegion(assets.panelBackground, assets.screen, 0, 0, 240, 0, 80, 240); }

void standardWith(int highScore) {
    panelBackground();
    text("High Score:", 246, 6);
    box(245, 20, 315, 34);
    number(highScore, 246, 22);
    text("Score:", 246, 36);
    panelLower(gs.rules.scores[gs.rules.currentPlayer], true);
}

}  // namespace

void drawStandardPanel() { standardWith(records.overallHighScore); }

void drawNoMissPanel() { standardWith(records.noMissHighScore); }

void drawTimerPanel() {
    panelBackground();
    int left = gs.countdown.load();
    text("Time Left:", 246, 6);
    // Blinks once a second over the last ten seconds.
    bool red = left == 0 || left == 2 || left == 4 || left == 6 || left == 8;
    outlineBox(assets.screen, 245, 20, 315, 34, 255, red ? 0 : 255, red ? 0 : 255, 175);
    number(left, 246, 22);
    text("Score:", 246, 36);
    panelLower(gs.rules.scores[gs.rules.currentPlayer], true);
}

void drawPlayersPanel() {
    panelBackground();
    text("Player:", 246, 6);
    box(245, 20, 315, 34);
    number(gs.rules.currentPlayer, 246, 22);
    text("Turns Left:", 246, 36);
    panelLower(gs.rules.turnsLeft, false);
    text("Scores:", 248, 103);
    for (int i = 0; i < gs.rules.playerCount && i < 6; ++i) {
        number(i + 1, 256, 122 + 19 * i);
        box(285, 123 + 19 * i, 313, 137 + 19 * i);
        number(gs.rules.scores[i + 1], 286, 124 + 19 * i);
    }
}
