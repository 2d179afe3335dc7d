/*
 * Chooses shots for a given board by trying the loaded blok from each place around it. walk
 * measures how many presses away each place is, shotOutcome supplies the result of a shot, and
 * better settles the order. rankShots and bestShot judge the single shot, while hardShot also
 * weighs what can follow it. The only state carried between calls is the random state, which the
 * caller owns.
 */
#include "core/coach.h"

namespace {

// Inverse of placeAt; positions count from 1, so side 1, position 1 has index BoardSize.
int placeIndex(ShotPlace p) { return (int)p.side * BoardSize + p.position - 1; }

// Breadth-first over the forty places, one direction press per step.
void walk(ShotPlace from, int dist[ShotPlaces], WalkStep first[ShotPlaces]) {
    for (int i = 0; i < ShotPlaces; ++i) dist[i] = -1, first[i] = StepNone;
    int queue[ShotPlaces];
    int head = 0, tail = 0;
    int start = placeIndex(from);
    // With a start outside the range, all distances stay -1 and all first steps StepNone.
    if (start < 0 || start >= ShotPlaces) return;
    dist[start] = 0;
    queue[tail++] = start;
    while (head < tail) {
        int i = queue[head++];
        for (int s = StepUp; s <= StepRight; ++s) {
            ShotPlace p = placeAt(i);
            moveShooter(p.side, p.position, s == StepUp, s == StepDown, s == StepLeft, s == StepRight);
            int j = placeIndex(p);
            // The first arrival is the shortest, and a press that moves nowhere also ends here.
            // Each place is queued at most once, so ShotPlaces slots are enough.
            if (dist[j] >= 0) continue;
            dist[j] = dist[i] + 1;
            // Neighbours of the start record the press itself; farther places inherit the press
            // that began their path.
            first[j] = i == start ? (WalkStep)s : first[i];
            queue[tail++] = j;
        }
    }
}

// Best first: points, then steps, then place order.
bool better(const ShotChoice& a, int ia, const ShotChoice& b, int ib) {
    if (a.scoreChange != b.scoreChange) return a.scoreChange > b.scoreChange;
    if (a.steps != b.steps) return a.steps < b.steps;
    // Indices differ, so no two places tie and the same input gives the same order.
    return ia < ib;
}

}  // namespace

ShotPlace placeAt(int i) { return ShotPlace{(ShooterSide)(i / BoardSize), i % BoardSize + 1}; }

int bestScoreChange(const BoardKinds& board, BlokType kind, int missPenalty) {
    int best = -1000000;
    for (int i = 0; i < ShotPlaces; ++i) {
        ShotPlace p = placeAt(i);
        ShotOutcome o = shotOutcome(board, p.side, p.position, kind, missPenalty);
        if (o.scoreChange > best) best = o.scoreChange;
    }
    return best;
}

// Looks one shot further, with the "Next:" blok: its own follow-up counts for
// it when the turn stays, the next seat's best reply against it when not.
ShotChoice hardShot(const SeatView& v) {
    int dist[ShotPlaces];
    WalkStep first[ShotPlaces];
    walk(v.from, dist, first);
    ShotChoice best{};
    int bestValue = 0, bestIndex = -1;
    for (int i = 0; i < ShotPlaces; ++i) {
        ShotPlace p = placeAt(i);
        ShotOutcome o = shotOutcome(v.board, p.side, p.position, v.loaded, v.missPenalty);
        // The follow-up is judged on the board and penalty this shot leaves behind, without
        // counting the walk to it.
        int follow = bestScoreChange(o.after, v.next, o.missPenaltyAfter);
        bool mineNext = !v.othersPlayNext || !o.reached;
        // A gain of 30 with a follow-up of 20 is worth 60 + 20 = 80 if the turn stays, but 60 - 40
        // = 20 if it passes.
        int value = 2 * o.scoreChange + (mineNext ? follow : -2 * follow);
        ShotChoice c{p, dist[i], o.scoreChange, o.points, o.reached};
        bool wins = bestIndex < 0 || value > bestValue ||
                    (value == bestValue && better(c, i, best, bestIndex));
        if (wins) best = c, bestValue = value, bestIndex = i;
    }
    return best;
}


int shooterSteps(ShotPlace from, ShotPlace to) {
    int dist[ShotPlaces];
    WalkStep first[ShotPlaces];
    walk(from, dist, first);
    int j = placeIndex(to);
    // -1 means that the target is out of range or cannot be walked to.
    return j >= 0 && j < ShotPlaces ? dist[j] : -1;
}

WalkStep firstStep(ShotPlace from, ShotPlace to) {
    int dist[ShotPlaces];
    WalkStep first[ShotPlaces];
    walk(from, dist, first);
    int j = placeIndex(to);
    // StepNone also comes back when the shooter already stands at the target.
    return j >= 0 && j < ShotPlaces ? first[j] : StepNone;
}

int rankShots(const BoardKinds& board, BlokType loaded, int missPenalty, ShotPlace from,
              ShotChoice out[ShotPlaces]) {
    int dist[ShotPlaces];
    WalkStep first[ShotPlaces];
    walk(from, dist, first);
    int order[ShotPlaces];
    ShotChoice all[ShotPlaces];
    for (int i = 0; i < ShotPlaces; ++i) {
        ShotPlace p = placeAt(i);
        ShotOutcome o = shotOutcome(board, p.side, p.position, loaded, missPenalty);
        all[i] = ShotChoice{p, dist[i], o.scoreChange, o.points, o.reached};
        // Insertion keeps the forty in order as they come.
        int k = i;
        // Only indices move; order[0..i-1] is already sorted, so the search stops at the first
        // place that is not worse.
        while (k > 0 && better(all[i], i, all[order[k - 1]], order[k - 1])) {
            order[k] = order[k - 1];
            --k;
        }
        order[k] = i;
    }
    for (int i = 0; i < ShotPlaces; ++i) out[i] = all[order[i]];
    return ShotPlaces;
}

ShotChoice bestShot(const BoardKinds& board, BlokType loaded, int missPenalty, ShotPlace from) {
    // Unlike hardShot, this ignores the next blok.
    ShotChoice rank[ShotPlaces];
    rankShots(board, loaded, missPenalty, from, rank);
    return rank[0];
}

uint32_t computerSeed(const BoardKinds& board) {
    uint32_t h = 2166136261u;
    for (const auto& column : board.kind)
        for (BlokType k : column) h = (h ^ (uint32_t)k) * 16777619u;
    // Zero is kept out because nextRandom would replace it with its own constant.
    return h ? h : 1;
}

uint32_t nextRandom(uint32_t& state) {
    // xorshift32; a zero state would stay zero.
    if (state == 0) state = 0x9e3779b9u;
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}


// Scores and the random state are left out, so a choice made from the view cannot depend on them.
SeatView seatView(const RulesState& s, ShotPlace from) {
    return SeatView{s.board, s.loaded, s.next, s.missPenalty, from, playsTurns(s), s.turnsLeft};
}
