// The Expert's look-ahead on small boards, and the review's arithmetic.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "boards.h"
#include "core/coach.h"
#include "core/expert.h"
#include "core/review.h"

namespace {

ShotPlace placeAt(int i) { return ShotPlace{(ShooterSide)(i / BoardSize), i % BoardSize + 1}; }

int bestWith(const BoardKinds& b, BlokType kind, int penalty) {
    int best = -1000;
    for (int i = 0; i < ShotPlaces; ++i) {
        ShotPlace p = placeAt(i);
        int s = shotOutcome(b, p.side, p.position, kind, penalty).scoreChange;
        if (s > best) best = s;
    }
    return best;
}

// A lone player's three shots from `first`, every later choice the best
// there is. The second is chosen knowing the third's kind (it is "Next:"
// then), which is averaged over those the board still holds only after: in
// 120ths with the third shot at half, as the Expert counts. Brute force,
// nothing pruned.
int soloLine(const SeatView& v, ShotPlace first) {
    ShotOutcome a = shotOutcome(v.board, first.side, first.position, v.loaded, v.missPenalty);
    bool seen[7] = {};
    for (const auto& column : a.after.kind)
        for (BlokType k : column) seen[k] = true;
    int kinds = 0;
    for (int k = 1; k <= 6; ++k) kinds += seen[k];
    int sum = 0;
    for (int k = 1; k <= 6; ++k) {
        if (!seen[k] && kinds > 0) continue;
        int best = -1000000;
        for (int i = 0; i < ShotPlaces; ++i) {
            ShotPlace p = placeAt(i);
            ShotOutcome b = shotOutcome(a.after, p.side, p.position, v.next, a.missPenaltyAfter);
            best = std::max(best, b.scoreChange * 120 + bestWith(b.after, k, b.missPenaltyAfter) * 60);
        }
        sum += best;
    }
    return a.scoreChange * 120 + sum / (kinds ? kinds : 6);
}

struct Ahead {
    const char* name;
    Rows rows;
    BlokType loaded, next;
    bool othersPlayNext;
    ShotPlace expert;  // where the Expert fires
};

// Boards where the shot that looks best one shot ahead (Hard's) is not the
// one that looks best further on.
const Ahead aheadCases[] = {
    {"alone: twelve now against sixteen, and more after",
     {".122.", ".....", "..21.", "1..11", "1...."}, 1, 2, false, {Left, 4}},
    {"alone: the same points, a better board after",
     {"1....", "...21", "22...", ".11..", "..2.2"}, 1, 2, false, {Left, 5}},
    {"alone: seven now against three and more later",
     {".....", ".2...", "2122.", ".....", "2...."}, 2, 2, false, {Top, 1}},
    {"against another: leaves the reply less",
     {"..2.2", ".22..", "..2.2", "....1"}, 2, 2, true, {Left, 3}},
    {"against another: a free shot across keeps the turn, to choose the next knowing the kind after",
     {"2...1", "32.3.", "..2.3", "....1"}, 2, 2, true, {Left, 10}},
};

TEST(Expert, LooksPastTheNextShotOnSmallBoards) {
    for (const Ahead& c : aheadCases) {
        SeatView v{boardFromRows(c.rows), c.loaded, c.next, 0, ShotPlace{Top, 1}, c.othersPlayNext};
        uint32_t random = 1;
        ShotChoice hard = chooseShot(Hard, v, random);
        ShotChoice expert = chooseShot(Expert, v, random);
        EXPECT_EQ(expert.place.side, c.expert.side) << c.name;
        EXPECT_EQ(expert.place.position, c.expert.position) << c.name;
        EXPECT_FALSE(hard.place.side == expert.place.side && hard.place.position == expert.place.position)
            << c.name << ": Hard would choose the same";
        // Alone, the whole line can be counted by brute force: the Expert's
        // is better than Hard's, and with nothing pruned its choice is the
        // best of all forty first shots.
        if (!c.othersPlayNext) {
            EXPECT_GT(soloLine(v, expert.place), soloLine(v, hard.place)) << c.name;
            ShotChoice full = expertShotWithin(v, ExpertBudget{ShotPlaces, ShotPlaces});
            int best = soloLine(v, full.place);
            for (int i = 0; i < ShotPlaces; ++i) EXPECT_GE(best, soloLine(v, placeAt(i))) << c.name << " " << i;
        }
    }
}

// The look-ahead's quick count of every kind's best shot must agree with the
// rules core shot by shot: on the boards of real games, at two miss costs,
// and on boards whose groups grow past the ten cells a set records.
TEST(Expert, QuickBestPerKindAgreesWithTheRules) {
    const BlokType kinds[6] = {1, 2, 3, 4, 5, 6};
    auto agree = [&](const BoardKinds& b, const std::string& where) {
        for (int penalty : {0, 3}) {
            int best[6];
            bestScoreChanges(b, penalty, kinds, 6, best);
            for (int k = 0; k < 6; ++k)
                ASSERT_EQ(best[k], bestScoreChange(b, kinds[k], penalty)) << where << " kind " << k + 1;
        }
    };
    for (uint32_t seed : {5u, 6u, 7u}) {
        RulesState s = newGame(startUpState().board, seed, 2, 20);
        uint32_t random = computerSeed(s.board);
        ShotPlace from{Top, 1};
        for (int shot = 0; s.turnsLeft > 0 && shot < 60; ++shot) {
            agree(s.board, "seed " + std::to_string(seed) + " shot " + std::to_string(shot));
            ShotChoice c = chooseShot(shot % 2 ? Hard : Normal, seatView(s, from), random);
            from = c.place;
            s = playTurn(s, c.place.side, c.place.position).after;
        }
    }
    const Rows big[] = {
        {"11111", "2.2.2", "11111", "2.2.2", "11111", "2.2.2", "1.1.1"},
        {"1.1.1.1.1.", "1111111111", "2323232323", ".1.1.1.1.1", "1111111111"},
        {"", "22.22", "..2..", "22.22", "", "3", "33"},
    };
    for (const Rows& rows : big) agree(boardFromRows(rows), rows[1]);
}

TEST(Expert, SameViewSameShotAndAnEmptyBoard) {
    RulesState s = newGame(startUpState().board, 77, 2, 20);
    SeatView v{s.board, s.loaded, s.next, 0, ShotPlace{Top, 1}, true};
    ShotChoice a = expertShot(v), b = expertShot(v);
    EXPECT_EQ(a.place.side, b.place.side);
    EXPECT_EQ(a.place.position, b.place.position);
    // An empty board: nothing to reach, so stay and pay the (free) miss.
    SeatView empty{BoardKinds{}, 3, 4, 0, ShotPlace{Left, 6}, true};
    ShotChoice e = expertShot(empty);
    EXPECT_EQ(e.place.side, Left);
    EXPECT_EQ(e.place.position, 6);
}

TEST(Review, ShotsAgainstTheBestAndTheSummary) {
    // Column 0 holds a pair of 1s under a 2: from the bottom a 1 makes three,
    // and a 3 next has nothing to go with, so nothing is worth keeping.
    RulesState s{};
    s.board = boardFromRows({"2", "1", "1"});
    s.playerCount = 1;
    s.currentPlayer = 1;
    s.loaded = 1;
    s.next = 3;
    struct Case {
        const char* name;
        ShotPlace made;
        int madePoints, missed;
        bool close;
    } cases[] = {
        {"the best", {Bottom, 1}, 3, 0, true},
        {"a miss at no cost", {Top, 5}, 0, 3, true},
    };
    std::vector<ReviewShot> shots;
    for (const Case& c : cases) {
        ReviewShot r = reviewShot(s, c.made, ShotPlace{Top, 1});
        EXPECT_EQ(r.madePoints, c.madePoints) << c.name;
        EXPECT_EQ(r.bestPoints, 3) << c.name;
        EXPECT_EQ(r.missed, c.missed) << c.name;
        shots.push_back(r);
    }
    // A miss that cost 4 where 3 was there: 7 missed, not close.
    s.missPenalty = 4;
    shots.push_back(reviewShot(s, ShotPlace{Top, 5}, ShotPlace{Top, 1}));
    EXPECT_EQ(shots.back().missed, 7);
    ReviewSummary sum = summarise(shots);
    EXPECT_EQ(sum.shots, 3);
    EXPECT_EQ(sum.close, 2);
    EXPECT_EQ(sum.accuracy, 66);
    EXPECT_EQ(sum.missed, 10);
    // The worst first; a shot that missed nothing is not on the walk.
    EXPECT_EQ(worstFirst(shots), (std::vector<int>{2, 1}));
    // Seats left out of the count.
    shots[2].player = 2;
    const bool onlyFirst[6] = {true};
    EXPECT_EQ(summarise(shots, onlyFirst).missed, 3);
    EXPECT_EQ(summarise({}).accuracy, 0);
}

TEST(Review, ATurnGameReplaysAsTheRulesPlayIt) {
    RulesState start = newGame(startUpState().board, 5, 2, 6);
    const ShotPlace shots[] = {{Top, 1}, {Right, 4}, {Bottom, 7}, {Left, 10}, {Top, 6}, {Left, 2}};
    std::vector<ReviewShot> review = reviewTurns(start, shots, 6);
    ASSERT_EQ(review.size(), 6u);
    RulesState s = start;
    int made[7] = {};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(review[i].player, s.currentPlayer) << i;
        EXPECT_EQ(review[i].before.loaded, s.loaded) << i;
        made[review[i].player] += review[i].madePoints;
        EXPECT_GE(review[i].bestPoints + review[i].missed, review[i].madePoints) << i;
        s = playTurn(s, shots[i].side, shots[i].position).after;
    }
    for (int p = 1; p <= 2; ++p) EXPECT_EQ(made[p], s.scores[p]) << p;
}

}  // namespace
