#include "engine/shot.h"

#include "engine/gamestate.h"
#include "engine/render.h"
#include "engine/scoring.h"
#include "ui/draw.h"

int drawNextKind() {
    bool any = false;
    for (int k = 1; k <= 6; ++k) any = any || gs.kindCounts[k] > 0;
    // An emptied board has no kind left to draw from; any kind will do then.
    if (!any) return randomKind();
    int k;
    do k = randomKind();
    while (gs.kindCounts[k] == 0);
    return k;
}

namespace {

// The line a shot travels: a column (flight along y) or a row (along x).
struct Line {
    bool column;
    int index;  // the column or row
    int d;      // +1 toward higher cell indices, -1 toward lower

    BoardCell& cell(int i) const { return column ? gs.board[index][i] : gs.board[i][index]; }
    int& pos(BoardCell& c) const { return column ? c.y : c.x; }
    int& target(BoardCell& c) const { return column ? c.targetY : c.targetX; }
    bool shortOf(int a, int b) const { return d > 0 ? a < b : a > b; }
};

void frame() {
    renderGameFrame();
    presentFrame();
}

void animateWhileShort(const Line& line, int goal) {
    BoardCell& blok = gs.shooter.blok;
    while (line.shortOf(line.pos(blok), goal)) frame();
}

// Moves the bloks from `from` back to just after the nearest one cell along,
// then seats the shot blok in the nearest cell.
void settle(const Line& line, int from, int nearest) {
    for (int i = from; i != nearest; i -= line.d) {
        BoardCell& to = line.cell(i);
        const BoardCell& src = line.cell(i - line.d);
        to.kind = src.kind;
        to.explosionDone = src.explosionDone;
        line.pos(to) = line.target(to) = cellHome(i);
    }
    BoardCell& first = line.cell(nearest);
    first.kind = gs.shooter.blok.kind;
    line.pos(first) = line.target(first) = cellHome(nearest);
    first.explosionDone = false;
}

}  // namespace

void fireShot() {
    Shooter& sh = gs.shooter;
    BoardCell& blok = sh.blok;
    ++gs.stats.shotsFired;
    sh.ready = false;

    int p = sh.position;
    int along = 16 * p + 24;
    Line line;
    line.index = p - 1;
    int farEdge;
    switch (sh.side) {
        case Top:
            line.column = true, line.d = 1, farEdge = 240;
            blok.x = along, blok.y = 6;
            break;
        case Right:
            line.column = false, line.d = -1, farEdge = 0;
            blok.x = 218, blok.y = along;
            break;
        case Bottom:
            line.column = true, line.d = -1, farEdge = 0;
            blok.x = along, blok.y = 218;
            break;
        case Left:
        default:
            line.column = false, line.d = 1, farEdge = 240;
            blok.x = 6, blok.y = along;
            break;
    }
    blok.targetX = blok.x;
    blok.targetY = blok.y;

    int lowest = -1, highest = -1;
    for (int i = 0; i < BoardSize; ++i) {
        if (line.cell(i).kind == 0) continue;
        if (lowest < 0) lowest = i;
        highest = i;
    }

    if (lowest < 0) {
        // Empty line: a miss that flies off the far side; no sets, no hook.
        gs.scores[gs.currentPlayer] -= gs.missPenalty;
        ++gs.missPenalty;
        line.target(blok) = farEdge;
        animateWhileShort(line, farEdge);
    } else {
        int nearest = line.d > 0 ? lowest : highest;
        int farthest = line.d > 0 ? highest : lowest;

        int t = line.pos(line.cell(nearest));
        line.target(blok) = t;
        animateWhileShort(line, t - 16 * line.d);

        int gap = -1;
        for (int i = nearest;; i += line.d) {
            BoardCell& c = line.cell(i);
            if (c.kind == 0) {
                gap = i;
                break;
            }
            line.target(c) += 16 * line.d;
            if (i == farthest) break;
        }
        animateWhileShort(line, t);

        int column = line.column ? line.index : -1;
        int row = line.column ? -1 : line.index;
        if (gap >= 0) {
            settle(line, gap, nearest);
            resolveShot(column, row);
        } else {
            BlokType knocked = line.cell(farthest).kind;
            settle(line, farthest, nearest);
            blok.kind = knocked;
            line.pos(blok) = cellHome(farthest) + (line.d > 0 ? 20 : -16);
            line.target(blok) = farEdge;
            resolveShot(column, row);
            // Off past any empty cells beyond the farthest blok.
            if (line.d > 0)
                while (line.pos(blok) <= 239) frame();
            else
                while (line.pos(blok) > 0) frame();
        }
    }

    sh.blok = gs.nextBlok;
    gs.nextBlok.kind = drawNextKind();
    sh.ready = true;
}
