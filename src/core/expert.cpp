#include "core/expert.h"

namespace {

constexpr int Worst = -1000000;

struct Scored {
    int index;
    int value;
};

// Insertion into a short list kept best first; ties keep the first come.
void keep(Scored* list, int& n, int most, Scored s) {
    if (n == most && s.value <= list[n - 1].value) return;
    int k = n < most ? n++ : n - 1;
    while (k > 0 && list[k - 1].value < s.value) {
        list[k] = list[k - 1];
        --k;
    }
    list[k] = s;
}

// The kinds the deal can bring up next on this board, each equally likely;
// an empty board may bring up any.
int kindsPresent(const BoardKinds& b, BlokType out[6]) {
    bool seen[7] = {};
    for (const auto& column : b.kind)
        for (BlokType k : column)
            if (k >= 1 && k <= 6) seen[k] = true;
    int n = 0;
    for (int k = 1; k <= 6; ++k)
        if (seen[k]) out[n++] = k;
    if (n == 0)
        for (int k = 1; k <= 6; ++k) out[n++] = k;
    return n;
}

// Values are in 120ths of a point, so that half an average over one to six
// kinds stays whole.
constexpr int Unit = 120;

// The follower's best with a kind not yet shown, averaged over those the deal
// may bring up, and counted at half: the board will have changed by then in
// ways this does not see (counted whole, it played worse against Hard).
int expectedBest(const BoardKinds& board, int missPenalty, const BlokType* kinds, int kindCount) {
    int sum = 0;
    for (int k = 0; k < kindCount; ++k) sum += bestScoreChange(board, kinds[k], missPenalty);
    return sum * Unit / kindCount / 2;
}

// Sign of what comes after a shot for the one who fired it: the next shot is
// its own when the turn stays, an opponent's when it passes.
int sideAfter(const ShotOutcome& o, bool othersPlayNext) { return o.reached && othersPlayNext ? -1 : 1; }

// Turns left after a shot; Unlimited when turns do not run out. A game over
// has no next shot to count.
constexpr int Unlimited = 1 << 20;
int turnsAfter(const ShotOutcome& o, bool othersPlayNext, int turnsLeft) {
    return o.reached && othersPlayNext ? turnsLeft - 1 : turnsLeft;
}

// The second shot, with the "Next:" blok, by whoever fires it: its points and
// the follower's expected best with the kind drawn after the first shot, over
// the replies that score most now.
int replyValue(const BoardKinds& board, BlokType kind, int missPenalty, bool othersPlayNext,
               int turnsLeft, int replies, const BlokType* kinds, int kindCount) {
    if (turnsLeft <= 0) return 0;
    // Scores first, outcomes again for the few kept: a small stack, for the
    // web build's sake.
    Scored order[ShotPlaces];
    int n = 0;
    for (int i = 0; i < ShotPlaces; ++i) {
        ShotPlace p = placeAt(i);
        keep(order, n, replies, Scored{i, shotOutcome(board, p.side, p.position, kind, missPenalty).scoreChange});
    }
    int best = Worst;
    for (int r = 0; r < n; ++r) {
        ShotPlace p = placeAt(order[r].index);
        const ShotOutcome o = shotOutcome(board, p.side, p.position, kind, missPenalty);
        int value = o.scoreChange * Unit;
        if (turnsAfter(o, othersPlayNext, turnsLeft) > 0)
            value += sideAfter(o, othersPlayNext) * expectedBest(o.after, o.missPenaltyAfter, kinds, kindCount);
        if (value > best) best = value;
    }
    return best;
}

}  // namespace

ShotChoice expertShotWithin(const SeatView& v, ExpertBudget budget) {
    if (budget.ownShots < 1) budget.ownShots = 1;
    if (budget.ownShots > ShotPlaces) budget.ownShots = ShotPlaces;
    if (budget.replies < 1) budget.replies = 1;
    if (budget.replies > ShotPlaces) budget.replies = ShotPlaces;

    const int turnsLeft = v.othersPlayNext && v.turnsLeft > 0 ? v.turnsLeft : Unlimited;
    ShotChoice rank[ShotPlaces];
    rankShots(v.board, v.loaded, v.missPenalty, v.from, rank);

    // A first sort looks one shot on, as Hard does; only the best of it are
    // looked at to the end.
    Scored order[ShotPlaces];
    int n = 0;
    for (int i = 0; i < ShotPlaces; ++i) {
        const ShotOutcome o = shotOutcome(v.board, rank[i].place.side, rank[i].place.position, v.loaded,
                                          v.missPenalty);
        int value = o.scoreChange;
        if (turnsAfter(o, v.othersPlayNext, turnsLeft) > 0)
            value += sideAfter(o, v.othersPlayNext) * bestScoreChange(o.after, v.next, o.missPenaltyAfter);
        keep(order, n, budget.ownShots, Scored{i, value});
    }

    int bestValue = Worst, bestRank = 0;
    for (int k = 0; k < n; ++k) {
        int i = order[k].index;
        const ShotOutcome o = shotOutcome(v.board, rank[i].place.side, rank[i].place.position, v.loaded,
                                          v.missPenalty);
        // The kind after Next is drawn once this shot has gone, from what it leaves.
        BlokType kinds[6];
        int kindCount = kindsPresent(o.after, kinds);
        int value = o.scoreChange * Unit +
                    sideAfter(o, v.othersPlayNext) *
                        replyValue(o.after, v.next, o.missPenaltyAfter, v.othersPlayNext,
                                   turnsAfter(o, v.othersPlayNext, turnsLeft), budget.replies, kinds,
                                   kindCount);
        // Equal values go to the earlier in the coach's order: more points now,
        // fewer steps.
        if (value > bestValue || (value == bestValue && i < bestRank)) bestValue = value, bestRank = i;
    }
    return rank[bestRank];
}

ShotChoice expertShot(const SeatView& view) { return expertShotWithin(view, ExpertFull); }
