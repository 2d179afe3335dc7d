#include "engine/scoring.h"

#include <SDL_mixer.h>

#include "app/assets.h"
#include "app/settings.h"
#include "engine/gamestate.h"
#include "engine/render.h"
#include "engine/replay.h"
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

void resolveShot(int column, int row) { resolveShot(lineStep(liveRules(), column, row)); }

void resolveShot(const ShotStep& step) {
    const ShotOutcome& out = step.outcome;
    ShotResult& shot = gs.lastShot;
    shot.explodedCount = out.explodedCount;
    shot.setCount = out.setCount;
    for (int i = 0; i < 11; ++i) shot.setSizes[i] = i < out.setCount ? out.setSizes[i] : 0;

    // The sets go at once; the score follows a frame later.
    takeBoard(step.after.board);
    for (int k = 0; k < 6; ++k) gs.stats.destroyedByKind[k] = step.after.stats.destroyedByKind[k];
    frame();
    takeCounters(step.after);

    if (!out.miss) {
        if (assets.explosionSound) {
            Mix_HaltChannel(explosionChannel);
            int channel = Mix_PlayChannel(-1, assets.explosionSound, 0);
            // No free channel: keep the old number, since halting -1 would stop them all.
            if (channel >= 0) explosionChannel = channel;
        }

        const int score = gs.scores[gs.currentPlayer];
        shot.points = out.points;
        raiseRecord(records.overallHighScore, score);
        frame();

        raiseRecord(records.bestShotScore, shot.points);
        raiseRecord(records.mostSetsInShot, shot.setCount);
        raiseRecord(records.mostBloksInShot, shot.explodedCount);
        noteShotBests(shot.points, shot.setCount, shot.explodedCount);
        if (gs.mode == NoMiss)
            raiseRecord(records.noMissHighScore, score);
        else if (gs.mode == FixedTimer)
            raiseRecord(records.fixedTimerHighScore, score);
        frame();
    }

    if (gs.mode >= 0 && gs.mode < GameModeCount && modeHooks.afterShot[gs.mode])
        modeHooks.afterShot[gs.mode]();
}
