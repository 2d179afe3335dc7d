#include "engine/shot.h"

#include "engine/gamestate.h"
#include "engine/render.h"
#include "core/rules.h"
#include "engine/scoring.h"
#include "ui/draw.h"

namespace {

// The line a shot travels on the live board: a column (flight along y) or a
// row (along x).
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

// The pushed pictures come to rest one cell along, from `from` back to the
// nearest cell, where the shot blok now sits; the kinds come from the rules.
void settle(const Line& line, int from, int nearest) {
    for (int i = from; i != nearest; i -= line.d) {
        BoardCell& to = line.cell(i);
        to.explosionDone = line.cell(i - line.d).explosionDone;
        line.pos(to) = line.target(to) = cellHome(i);
    }
    BoardCell& first = line.cell(nearest);
    line.pos(first) = line.target(first) = cellHome(nearest);
    first.explosionDone = false;
}

}  // namespace

void fireShot() {
    Shooter& sh = gs.shooter;
    BoardCell& blok = sh.blok;
    sh.ready = false;
    gs.hint.shown = false;

    // The rules decide the whole shot now; what follows only shows it and
    // takes the state after, each part when the player sees it happen.
    const ShotStep step = shotStep(liveRules(), sh.side, sh.position);
    const ShotOutcome& out = step.outcome;
    gs.stats.shotsFired = step.after.stats.shotsFired;

    int p = sh.position;
    int along = 16 * p + 24;
    Line line{out.line.column, out.line.index, out.line.direction};
    int farEdge;
    switch (sh.side) {
        case Top:
            farEdge = 240;
            blok.x = along, blok.y = 6;
            break;
        case Right:
            farEdge = 0;
            blok.x = 218, blok.y = along;
            break;
        case Bottom:
            farEdge = 0;
            blok.x = along, blok.y = 218;
            break;
        case Left:
        default:
            farEdge = 240;
            blok.x = 6, blok.y = along;
            break;
    }
    blok.targetX = blok.x;
    blok.targetY = blok.y;

    if (!out.reached) {
        // Empty line: a miss that flies off the far side; no sets, no hook.
        takeCounters(step.after);
        line.target(blok) = farEdge;
        animateWhileShort(line, farEdge);
    } else {
        int nearest = out.nearest;
        int farthest = out.farthest;

        int t = line.pos(line.cell(nearest));
        line.target(blok) = t;
        animateWhileShort(line, t - 16 * line.d);

        // Everything from the nearest up to the gap (or the far end) slides one cell.
        int last = out.gap >= 0 ? out.gap - line.d : farthest;
        for (int i = nearest;; i += line.d) {
            line.target(line.cell(i)) += 16 * line.d;
            if (i == last) break;
        }
        animateWhileShort(line, t);

        if (out.gap >= 0) {
            settle(line, out.gap, nearest);
            resolveShot(step);
        } else {
            settle(line, farthest, nearest);
            blok.kind = out.knocked;
            line.pos(blok) = cellHome(farthest) + (line.d > 0 ? 20 : -16);
            line.target(blok) = farEdge;
            resolveShot(step);
            // Off past any empty cells beyond the farthest blok.
            if (line.d > 0)
                while (line.pos(blok) <= 239) frame();
            else
                while (line.pos(blok) > 0) frame();
        }
    }

    sh.blok = gs.nextBlok;
    takeRules(nextLoaded(liveRules()));
    sh.ready = true;
}
