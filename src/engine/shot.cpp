#include "engine/shot.h"

#include "engine/gamestate.h"
#include "engine/render.h"
#include "engine/replay.h"
#include "core/rules.h"
#include "engine/scoring.h"
#include "ui/draw.h"

namespace {

// The line a shot travels on the screen's cells: a column (flight along y) or
// a row (along x).
struct Line {
    bool column;
    int index;  // the column or row
    int d;      // +1 toward higher cell indices, -1 toward lower

    BoardCell& cell(int i) const { return column ? gs.board[index][i] : gs.board[i][index]; }
    int& pos(BoardCell& c) const { return column ? c.y : c.x; }
    int& target(BoardCell& c) const { return column ? c.targetY : c.targetX; }
    bool shortOf(int a, int b) const { return d > 0 ? a < b : a > b; }
};

void animateWhileShort(const Line& line, int goal) {
    BoardCell& blok = gs.shooter.blok;
    while (line.shortOf(line.pos(blok), goal)) animationFrame();
}

// The pushed pictures come to rest at home, each explosion's progress moved
// along with its blok, as the rules' moves say; the shot blok's cell starts
// afresh.
void settle(const Line& line, const ShotOutcome& out) {
    for (int m = 0; m < out.moveCount; ++m) {
        const BlokMove& move = out.moves[m];
        if (move.to < 0) continue;
        BoardCell& to = line.cell(move.to);
        to.explosionDone = move.from < 0 ? false : line.cell(move.from).explosionDone;
        line.pos(to) = line.target(to) = cellHome(move.to);
    }
}

}  // namespace

void fireShot() {
    Shooter& sh = gs.shooter;
    BoardCell& blok = sh.blok;
    sh.ready = false;
    gs.hint.shown = false;

    // The rules decide the whole turn now; what follows only shows it, and
    // the record takes each moment of it as the player sees it happen.
    noteShot(gs.rules, sh.side, sh.position);
    const Turn turn = playTurn(gs.rules, sh.side, sh.position);
    const ShotOutcome& out = turn.outcome;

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
        gs.rules = turn.shot;
        line.target(blok) = farEdge;
        animateWhileShort(line, farEdge);
    } else {
        gs.rules = turn.fired;
        int nearest = out.nearest;

        int t = line.pos(line.cell(nearest));
        line.target(blok) = t;
        animateWhileShort(line, t - 16 * line.d);

        // Every blok the rules move slides one cell, the knocked-off one too.
        for (int m = 0; m < out.moveCount; ++m)
            if (out.moves[m].from >= 0) line.target(line.cell(out.moves[m].from)) += 16 * line.d;
        animateWhileShort(line, t);

        settle(line, out);
        if (out.knocked) {
            line.pos(blok) = cellHome(out.farthest) + (line.d > 0 ? 20 : -16);
            line.target(blok) = farEdge;
        }
        resolveShot(turn);
        // Off past any empty cells beyond the farthest blok.
        if (out.knocked) {
            if (line.d > 0)
                while (line.pos(blok) <= 239) animationFrame();
            else
                while (line.pos(blok) > 0) animationFrame();
        }
    }

    // The next blok comes up.
    sh.blok = BoardCell{};
    gs.rules = turn.after;
    sh.ready = true;
}
