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

void raiseRecord(int32_t& record, int value) {
    if (value > record && recordsOpen()) record = value;
}

}  // namespace

void resolveShot(const Turn& turn) {
    const ShotOutcome& out = turn.outcome;
    gs.lastShot = out;

    // The sets go at once; the score follows a frame later.
    gs.rules = turn.setsGone;
    animationFrame();
    gs.rules = turn.shot;

    if (!out.miss) {
        if (assets.explosionSound) {
            Mix_HaltChannel(explosionChannel);
            int channel = Mix_PlayChannel(-1, assets.explosionSound, 0);
            // No free channel: keep the old number, since halting -1 would stop them all.
            if (channel >= 0) explosionChannel = channel;
        }

        const int score = gs.rules.scores[gs.rules.currentPlayer];
        raiseRecord(records.overallHighScore, score);
        animationFrame();

        raiseRecord(records.bestShotScore, out.points);
        raiseRecord(records.mostSetsInShot, out.setCount);
        raiseRecord(records.mostBloksInShot, out.explodedCount);
        noteShotBests(out.points, out.setCount, out.explodedCount);
        if (gs.mode == NoMiss)
            raiseRecord(records.noMissHighScore, score);
        else if (gs.mode == FixedTimer)
            raiseRecord(records.fixedTimerHighScore, score);
        animationFrame();
    }

    // The mode judges the shot with the turn already passed on.
    gs.rules = turn.passed;
    if (gs.mode >= 0 && gs.mode < GameModeCount && modeHooks.afterShot[gs.mode])
        modeHooks.afterShot[gs.mode]();
}
