#include "online/games.h"

#include <cstdio>

#include "core/checkvalue.h"
#include "engine/replay.h"

bool applyOnlineEvent(const GameEvent& e, OnlineRebuild* r) {
    char why[160];
    if (e.type == "start") {
        r->state = newGame(startUpState().board, e.seed, e.players, e.turns);
        r->started = true;
    } else if (e.type == "shot" || e.type == "timeout") {
        if (!r->started || r->state.turnsLeft <= 0 || e.shot != r->state.stats.shotsFired ||
            e.seat != r->state.currentPlayer) {
            std::snprintf(why, sizeof why, "Event %lld is not the game's next shot", (long long)e.n);
            r->fault = why;
            return false;
        }
        // Noted as a fired shot is, so the results' review covers the shots
        // played before the player looked.
        noteShot(r->state, (ShooterSide)e.side, e.position);
        r->state = playTurn(r->state, (ShooterSide)e.side, e.position).after;
    } else {
        r->applied = e.n;
        return true;
    }
    if (stateCheckValue(r->state) != e.check) {
        std::snprintf(why, sizeof why, "Event %lld's check value differs from this game's", (long long)e.n);
        r->fault = why;
        return false;
    }
    r->applied = e.n;
    return true;
}

bool rebuildOnlineGame(const GameInfo& g, int64_t upTo, OnlineRebuild* r) {
    *r = OnlineRebuild{};
    for (const GameEvent& e : g.history) {
        // The deal is never shown move by move: the board starts dealt.
        if (e.n > upTo && r->started) break;
        if (!applyOnlineEvent(e, r)) return false;
    }
    return true;
}
