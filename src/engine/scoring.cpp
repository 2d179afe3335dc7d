#include "engine/scoring.h"

#include <SDL_mixer.h>

#include "app/assets.h"
#include "app/settings.h"
#include "engine/gamestate.h"
#include "engine/render.h"
#include "ui/draw.h"

FillCell fillCells[10];
int fillCount = 0;
int explosionChannel = 0;

namespace {

bool entered[BoardSize][BoardSize];

bool inPlay(int c, int r) { return c >= 0 && c < BoardSize && r >= 0 && r < BoardSize; }

void frame() {
    renderGameFrame();
    presentFrame();
}

}  // namespace

void floodFill(int column, int row, int cameFrom) {
    if (cameFrom == 0)
        for (auto& col : entered)
            for (bool& e : col) e = false;
    if (!inPlay(column, row)) return;
    entered[column][row] = true;
    BlokType kind = gs.board[column][row].kind;
    if (kind == 0) return;

    struct Step {
        int dc, dr, from, back;  // back: the cameFrom value that points at this neighbour
    };
    static const Step steps[4] = {{0, -1, 3, 1}, {1, 0, 4, 2}, {0, 1, 1, 3}, {-1, 0, 2, 4}};
    for (const Step& s : steps) {
        int c = column + s.dc, r = row + s.dr;
        if (!inPlay(c, r) || cameFrom == s.back || entered[c][r]) continue;
        if (gs.board[c][r].kind != kind) continue;
        floodFill(c, r, s.from);
    }

    // Ten places only: past the cap every further cell overwrites the last one.
    int n = fillCount;
    if (n > 9) {
        n = 9;
        fillCount = 9;
    }
    fillCells[n] = FillCell{column, row};
    fillCount = n + 1;
}

int shotPoints(const int* setSizes, int setCount) {
    int sum = 0;
    for (int i = 0; i < setCount; ++i) sum += 2 * setSizes[i] - 3;
    return setCount * sum;
}

namespace {

void raiseRecord(int32_t& record, int value) {
    if (value > record) record = value;
}

}  // namespace

void resolveShot(int column, int row) {
    ShotResult& shot = gs.lastShot;
    shot.explodedCount = 0;
    shot.setCount = 0;
    for (int& s : shot.setSizes) s = 0;
    fillCount = 0;

    for (int i = 0; i < BoardSize; ++i) {
        int c = row < 0 ? column : i;
        int r = row < 0 ? i : row;
        floodFill(c, r, 0);
        if (fillCount >= 3) {
            for (int j = 0; j < fillCount; ++j) {
                BoardCell& cell = gs.board[fillCells[j].column][fillCells[j].row];
                ++gs.stats.destroyedByKind[cell.kind - 1];
                ++shot.explodedCount;
                cell.kind = 0;
            }
            shot.setSizes[shot.setCount++] = fillCount;
        }
        fillCount = 0;
    }
    frame();

    int& score = gs.scores[gs.currentPlayer];
    if (shot.setSizes[0] == 0) {
        score -= gs.missPenalty;
        ++gs.missPenalty;
    } else {
        if (assets.explosionSound) {
            Mix_HaltChannel(explosionChannel);
            int channel = Mix_PlayChannel(-1, assets.explosionSound, 0);
            // No free channel: keep the old number, since halting -1 would stop them all.
            if (channel >= 0) explosionChannel = channel;
        }

        shot.points = shotPoints(shot.setSizes, shot.setCount);
        score += shot.points;
        raiseRecord(records.overallHighScore, score);

        int total = 0;
        for (int d : gs.stats.destroyedByKind) total += d;
        gs.stats.destroyedTotal = total;
        gs.missPenalty = 0;
        for (int& k : gs.kindCounts) k = 0;
        for (int c = 0; c < BoardSize; ++c)
            for (int r = 0; r < BoardSize; ++r) ++gs.kindCounts[gs.board[c][r].kind];
        frame();

        raiseRecord(records.bestShotScore, shot.points);
        raiseRecord(records.mostSetsInShot, shot.setCount);
        raiseRecord(records.mostBloksInShot, shot.explodedCount);
        if (gs.mode == NoMiss)
            raiseRecord(records.noMissHighScore, score);
        else if (gs.mode == FixedTimer)
            raiseRecord(records.fixedTimerHighScore, score);
        frame();
    }

    if (gs.mode >= 0 && gs.mode < GameModeCount && modeHooks.afterShot[gs.mode])
        modeHooks.afterShot[gs.mode]();
}
