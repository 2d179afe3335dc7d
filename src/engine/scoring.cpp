#include "engine/scoring.h"

#include <SDL_mixer.h>

#include "app/assets.h"
#include "app/settings.h"
#include "engine/gamestate.h"
#include "engine/render.h"
#include "ui/draw.h"

int explosionChannel = 0;

namespace {

void frame() {
    renderGameFrame();
    presentFrame();
}

void raiseRecord(int32_t& record, int value) {
    if (value > record && recordsOpen()) record = value;
}

}  // namespace

void resolveShot(int column, int row) {
    resolveShot(lineOutcome(boardKinds(), column, row, gs.missPenalty));
}

void resolveShot(const ShotOutcome& out) {
    ShotResult& shot = gs.lastShot;
    shot.explodedCount = 0;
    shot.setCount = 0;
    for (int& s : shot.setSizes) s = 0;

    for (int i = 0; i < out.setCount; ++i) {
        const ShotSet& set = out.sets[i];
        for (int j = 0; j < set.size; ++j) {
            BoardCell& cell = gs.board[set.cells[j].column][set.cells[j].row];
            ++gs.stats.destroyedByKind[cell.kind - 1];
            ++shot.explodedCount;
            cell.kind = 0;
        }
        shot.setSizes[shot.setCount++] = set.size;
    }
    frame();

    int& score = gs.scores[gs.currentPlayer];
    if (shot.setSizes[0] == 0) {
        score += out.scoreChange;
        gs.missPenalty = out.missPenaltyAfter;
    } else {
        if (assets.explosionSound) {
            Mix_HaltChannel(explosionChannel);
            int channel = Mix_PlayChannel(-1, assets.explosionSound, 0);
            // No free channel: keep the old number, since halting -1 would stop them all.
            if (channel >= 0) explosionChannel = channel;
        }

        shot.points = out.points;
        score += shot.points;
        raiseRecord(records.overallHighScore, score);

        int total = 0;
        for (int d : gs.stats.destroyedByKind) total += d;
        gs.stats.destroyedTotal = total;
        gs.missPenalty = 0;
        for (int k = 0; k < 8; ++k) gs.kindCounts[k] = out.kindCounts[k];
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
