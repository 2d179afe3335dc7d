// The computer players' choices by skill, over what the coach and the Expert
// think of the board.
#include "core/coach.h"

namespace {

int below(uint32_t& random, int n) { return n <= 1 ? 0 : (int)(nextRandom(random) % (uint32_t)n); }

ShotChoice randomPlace(const ShotChoice rank[ShotPlaces], uint32_t& random) {
    ShotPlace p = placeAt(below(random, ShotPlaces));
    for (int i = 0; i < ShotPlaces; ++i)
        if (rank[i].place.side == p.side && rank[i].place.position == p.position) return rank[i];
    return rank[0];
}

// How many of the best shots score; at least one, so a miss can be chosen.
int scoring(const ShotChoice rank[ShotPlaces], int most) {
    int n = 0;
    while (n < most && rank[n].scoreChange > 0) ++n;
    return n == 0 ? 1 : n;
}

}  // namespace

ShotChoice chooseShot(Skill skill, const SeatView& v, uint32_t& random) {
    if (skill == Hard) return hardShot(v);
    if (skill == Expert) return expertShot(v);
    ShotChoice rank[ShotPlaces];
    rankShots(v.board, v.loaded, v.missPenalty, v.from, rank);
    switch (skill) {
        case Normal: {
            // Among the best three that score, the best one most of the time.
            static const int weights[3] = {6, 3, 1};
            int n = scoring(rank, 3);
            int total = 0;
            for (int i = 0; i < n; ++i) total += weights[i];
            int r = below(random, total);
            for (int i = 0; i < n; ++i) {
                if (r < weights[i]) return rank[i];
                r -= weights[i];
            }
            return rank[0];
        }
        case Easy:
            // A wild shot one time in three, else any of the five best that score.
            if (below(random, 3) == 0) return randomPlace(rank, random);
            return rank[below(random, scoring(rank, 5))];
        case RandomShots:
        default: return randomPlace(rank, random);
    }
}
