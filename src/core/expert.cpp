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

// The look-ahead spends its time on the last shot it counts: every kind from
// every place. So each place's push is done once, and the groups of one kind
// it leaves are found once with the near end still empty; each kind then only
// joins the groups next to that end. Sets are the groups of three or more
// that touch the line. A group past the ten cells the rules record of a set
// is left to shotOutcome, which knows how those go.
struct Pushed {
    bool empty;        // an empty line: a miss that keeps the turn
    bool column;
    int index, nearest;
    BlokType line[BoardSize];
};

Pushed pushed(const BoardKinds& b, int place) {
    ShotPlace p = placeAt(place);
    Pushed out{};
    out.column = p.side == Top || p.side == Bottom;
    out.index = p.position - 1;
    const int d = p.side == Top || p.side == Left ? 1 : -1;
    int lowest = -1, highest = -1;
    for (int i = 0; i < BoardSize; ++i) {
        out.line[i] = out.column ? b.kind[out.index][i] : b.kind[i][out.index];
        if (out.line[i] == 0) continue;
        if (lowest < 0) lowest = i;
        highest = i;
    }
    out.empty = lowest < 0;
    if (out.empty) return out;
    out.nearest = d > 0 ? lowest : highest;
    const int farthest = d > 0 ? highest : lowest;
    int end = farthest;
    for (int i = out.nearest;; i += d) {
        if (out.line[i] == 0) {
            end = i;
            break;
        }
        if (i == farthest) break;
    }
    for (int i = end; i != out.nearest; i -= d) out.line[i] = out.line[i - d];
    return out;
}

// Groups of one kind on a pushed board, its near end empty; marks by stamp,
// so that a new place need not clear them.
struct Groups {
    int stamp = 0;
    int seen[BoardSize][BoardSize] = {};
    int id[BoardSize][BoardSize];
    int count;
    int size[BoardSize * BoardSize];
    bool onLine[BoardSize * BoardSize];
};

int groupOf(const BoardKinds& b, const Pushed& p, int c0, int r0, Groups& g) {
    auto kindAt = [&](int c, int r) -> BlokType {
        if ((p.column ? c : r) != p.index) return b.kind[c][r];
        const int i = p.column ? r : c;
        return i == p.nearest ? 0 : p.line[i];
    };
    if (g.seen[c0][r0] == g.stamp) return g.id[c0][r0];
    const BlokType k = kindAt(c0, r0);
    const int n = g.count++;
    g.size[n] = 0;
    g.onLine[n] = false;
    CellPos stack[BoardSize * BoardSize];
    int top = 0;
    stack[top++] = CellPos{c0, r0};
    g.seen[c0][r0] = g.stamp;
    g.id[c0][r0] = n;
    while (top > 0) {
        const CellPos q = stack[--top];
        ++g.size[n];
        static const int dc[4] = {0, 1, 0, -1}, dr[4] = {-1, 0, 1, 0};
        for (int s = 0; s < 4; ++s) {
            const int c = q.column + dc[s], r = q.row + dr[s];
            if (c < 0 || c >= BoardSize || r < 0 || r >= BoardSize) continue;
            if (g.seen[c][r] == g.stamp || kindAt(c, r) != k) continue;
            g.seen[c][r] = g.stamp;
            g.id[c][r] = n;
            stack[top++] = CellPos{c, r};
        }
    }
    return n;
}

}  // namespace

void bestScoreChanges(const BoardKinds& b, int missPenalty, const BlokType* kinds, int count, int best[6]) {
    Groups g;
    for (int j = 0; j < count; ++j) best[j] = Worst;
    for (int i = 0; i < ShotPlaces; ++i) {
        const Pushed p = pushed(b, i);
        if (p.empty) {
            for (int j = 0; j < count; ++j)
                if (-missPenalty > best[j]) best[j] = -missPenalty;
            continue;
        }
        ++g.stamp;
        g.count = 0;
        // Sets that do not touch the near end, whatever the kind.
        int sets = 0, sum = 0;
        bool tooBig = false;
        for (int j = 0; j < BoardSize; ++j) {
            if (j == p.nearest || p.line[j] == 0) continue;
            const int c = p.column ? p.index : j, r = p.column ? j : p.index;
            const bool fresh = g.seen[c][r] != g.stamp;
            const int n = groupOf(b, p, c, r, g);
            g.onLine[n] = true;
            if (!fresh) continue;
            if (g.size[n] > 10) tooBig = true;
            if (g.size[n] >= 3) ++sets, sum += 2 * g.size[n] - 3;
        }
        // The near end's neighbours, each with its group and kind.
        const int nc = p.column ? p.index : p.nearest, nr = p.column ? p.nearest : p.index;
        int around[4], aroundKind[4], arounds = 0;
        static const int dc[4] = {0, 1, 0, -1}, dr[4] = {-1, 0, 1, 0};
        for (int s = 0; s < 4; ++s) {
            const int c = nc + dc[s], r = nr + dr[s];
            if (c < 0 || c >= BoardSize || r < 0 || r >= BoardSize) continue;
            const bool onLine = (p.column ? c : r) == p.index;
            const BlokType k = onLine ? p.line[p.column ? r : c] : b.kind[c][r];
            if (k == 0) continue;
            around[arounds] = groupOf(b, p, c, r, g);
            aroundKind[arounds++] = k;
        }
        for (int j = 0; j < count; ++j) {
            int size = 1, kindSets = sets, kindSum = sum;
            for (int a = 0; a < arounds; ++a) {
                if (aroundKind[a] != kinds[j]) continue;
                bool again = false;
                for (int e = 0; e < a; ++e) again = again || around[e] == around[a];
                if (again) continue;
                const int n = around[a];
                size += g.size[n];
                if (g.onLine[n] && g.size[n] >= 3) --kindSets, kindSum -= 2 * g.size[n] - 3;
            }
            int v;
            if (tooBig || size > 10) {
                ShotPlace q = placeAt(i);
                v = shotOutcome(b, q.side, q.position, kinds[j], missPenalty).scoreChange;
            } else {
                if (size >= 3) ++kindSets, kindSum += 2 * size - 3;
                v = kindSets > 0 ? kindSets * kindSum : -missPenalty;
            }
            if (v > best[j]) best[j] = v;
        }
    }
}

namespace {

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

// Values are in 120ths of a point, so that an average over one to six kinds
// of values in halves stays whole.
constexpr int Unit = 120;

// Sign of what comes after a shot for the one who fired it: the next shot is
// its own when the turn stays, an opponent's when it passes.
int sideAfter(const ShotOutcome& o, bool othersPlayNext) { return o.reached && othersPlayNext ? -1 : 1; }

// Turns left after a shot; Unlimited when turns do not run out. A game over
// has no next shot to count.
constexpr int Unlimited = 1 << 20;
int turnsAfter(const ShotOutcome& o, bool othersPlayNext, int turnsLeft) {
    return o.reached && othersPlayNext ? turnsLeft - 1 : turnsLeft;
}

// How much the third shot counts, in Units a point: as the second shot's
// player weighs it when choosing, and as the Expert counts it for itself.
constexpr int ChooseWeight = 60;
constexpr int OwnWeight = 60;

// The second shot, with the "Next:" blok, by whoever fires it. Whoever fires
// it also sees the kind drawn after the first shot (its own "Next:"), so it
// chooses for each such kind apart: its points, and the follower's best with
// that kind. The kinds are averaged only then, each as likely as the deal
// draws it. Only the replies that score most now are looked at.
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
    int chosen[6], worth[6];
    for (int k = 0; k < kindCount; ++k) chosen[k] = worth[k] = Worst;
    for (int r = 0; r < n; ++r) {
        ShotPlace p = placeAt(order[r].index);
        const ShotOutcome o = shotOutcome(board, p.side, p.position, kind, missPenalty);
        int follow[6] = {};
        if (turnsAfter(o, othersPlayNext, turnsLeft) > 0)
            bestScoreChanges(o.after, o.missPenaltyAfter, kinds, kindCount, follow);
        const int side = sideAfter(o, othersPlayNext);
        for (int k = 0; k < kindCount; ++k) {
            const int value = o.scoreChange * Unit + side * ChooseWeight * follow[k];
            if (value > chosen[k]) chosen[k] = value, worth[k] = o.scoreChange * Unit + side * OwnWeight * follow[k];
        }
    }
    int sum = 0;
    for (int k = 0; k < kindCount; ++k) sum += worth[k];
    return sum / kindCount;
}

}  // namespace

int kindsOnBoard(const void*, ShotPlace, const BoardKinds& after, BlokType out[6]) {
    return kindsPresent(after, out);
}

ShotChoice expertShotWithin(const SeatView& view, ExpertBudget budget) {
    return expertShotKnowing(view, budget, kindsOnBoard, nullptr);
}

ShotChoice expertShotKnowing(const SeatView& v, ExpertBudget budget, KindsAfter kindsAfter, const void* context) {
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
        int kindCount = kindsAfter(context, rank[i].place, o.after, kinds);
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
