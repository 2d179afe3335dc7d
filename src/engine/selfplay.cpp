/*
 * Plays a whole match between computer seats without a screen and reports scores, shots and
 * winner. The board, blok and miss penalty live in one view that passes from seat to seat, so each
 * seat inherits what the last one left. Everything random grows from the seed, with the game's
 * draws kept apart from the seats' own.
 */
#include "engine/selfplay.h"

namespace {

BlokType drawKind(void* context) {
    return 1 + (BlokType)(nextRandom(*static_cast<uint32_t*>(context)) % 6);
}

// A fresh board with no equal neighbours, as the game deals one.
BoardKinds deal(uint32_t& random, int counts[8]) {
    BoardKinds b;
    for (int k = 0; k < 8; ++k) counts[k] = 0;
    for (int r = 0; r < BoardSize; ++r)
        for (int c = 0; c < BoardSize; ++c) {
            BlokType k;
            // Cells fill row by row, so the left and upper neighbours are the ones already set;
            // they rule out two kinds at most, and a draw that fits can still come.
            do k = drawKind(&random);
            while ((c > 0 && b.kind[c - 1][r] == k) || (r > 0 && b.kind[c][r - 1] == k));
            b.kind[c][r] = k;
            ++counts[k];
        }
    return b;
}

}  // namespace

MatchResult playMatch(const Skill* seats, int seatCount, int turnLimit, uint32_t seed) {
    MatchResult m{};
    if (seatCount < 1) seatCount = 1;
    if (seatCount > 6) seatCount = 6;
    uint32_t game = seed * 2654435761u + 1;
    uint32_t mind[6];
    // Every seat draws from its own state, so one seat's thinking does not shift the kinds dealt.
    for (int s = 0; s < seatCount; ++s) mind[s] = seed * 40503u + 7919u * (s + 1);

    int counts[8];
    SeatView v;
    v.board = deal(game, counts);
    v.loaded = drawKind(&game);
    v.next = drawKind(&game);
    v.missPenalty = 0;
    v.from = ShotPlace{Top, 1};
    v.othersPlayNext = seatCount > 1;

    int seat = m.first = (int)(seed % (uint32_t)seatCount);
    int turnsLeft = turnLimit;
    // Shots into empty lines keep the turn; a cap keeps a stubborn seat finite.
    for (int shots = 0; turnsLeft > 0 && shots < 20 * turnLimit + 100; ++shots) {
        ShotChoice c = chooseShot(seats[seat], v, mind[seat]);
        ShotOutcome o = shotOutcome(v.board, c.place.side, c.place.position, v.loaded, v.missPenalty);
        m.scores[seat] += o.scoreChange;
        ++m.shots[seat];
        v.missPenalty = o.missPenaltyAfter;
        v.board = o.after;
        v.from = c.place;
        // The game counts the kinds again only after a scoring shot.
        if (!o.miss)
            for (int k = 0; k < 8; ++k) counts[k] = o.kindCounts[k];
        v.loaded = v.next;
        v.next = nextKind(counts, KindDraw{drawKind, &game});
        if (o.reached) {
            seat = (seat + 1) % seatCount;
            --turnsLeft;
        }
    }

    // A tie holds only until someone beats it: scores 5, 5, 7 give -1 at seat 1, then winner 2.
    int best = 0;
    m.winner = 0;
    for (int s = 1; s < seatCount; ++s) {
        if (m.scores[s] > m.scores[best]) best = s, m.winner = s;
        else if (m.scores[s] == m.scores[best]) m.winner = -1;
    }
    return m;
}
