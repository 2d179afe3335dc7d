// Plays fixed-seed two-player games between the computer skills, and against
// a player that fires from a random place, through the rules core alone.
// Prints Markdown tables: tools/strength [games] [turn limit] [expert|probe|oracle] [seed offset].
// expert plays the Expert's pairings alone, probe Expert v Hard alone, oracle
// the Expert and the oracle (below) against Hard. The offset moves every
// game's seed on from 1000, to try a change on games it was not tuned on.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/expert.h"
#include "core/selfplay.h"

namespace {

// Not a skill of the game, only a measuring stick: the Expert's search told
// the true kind that comes after Next, which no player sees. How it does
// against Hard bounds what any fair guess at that kind can give this search.
constexpr int Oracle = 5;
// The Expert played through the copy of its search below, every shot
// checked against expertShot, so that the oracle's row is measured against
// the very search it copies.
constexpr int Copied = 6;

const char* const names[7] = {"Easy", "Normal", "Hard", "Expert", "Random", "Oracle", "Expert"};

// ---- The Expert's search, as core/expert has it, with the kind after Next
// either guessed as the Expert guesses it or read from the game ----

constexpr int Worst = -1000000;
constexpr int Unit = 120;
constexpr int Unlimited = 1 << 20;
constexpr int ChooseWeight = 60, OwnWeight = 60;

struct Scored {
    int index;
    int value;
};

void keep(Scored* list, int& n, int most, Scored s) {
    if (n == most && s.value <= list[n - 1].value) return;
    int k = n < most ? n++ : n - 1;
    while (k > 0 && list[k - 1].value < s.value) {
        list[k] = list[k - 1];
        --k;
    }
    list[k] = s;
}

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

int sideAfter(const ShotOutcome& o, bool othersPlayNext) { return o.reached && othersPlayNext ? -1 : 1; }
int turnsAfter(const ShotOutcome& o, bool othersPlayNext, int turnsLeft) {
    return o.reached && othersPlayNext ? turnsLeft - 1 : turnsLeft;
}

int replyValue(const BoardKinds& board, BlokType kind, int missPenalty, bool othersPlayNext, int turnsLeft,
               int replies, const BlokType* kinds, int kindCount) {
    if (turnsLeft <= 0) return 0;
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

ShotChoice searched(const RulesState& s, const SeatView& v, bool told) {
    const ExpertBudget budget = ExpertFull;
    const int turnsLeft = v.othersPlayNext && v.turnsLeft > 0 ? v.turnsLeft : Unlimited;
    ShotChoice rank[ShotPlaces];
    rankShots(v.board, v.loaded, v.missPenalty, v.from, rank);
    Scored order[ShotPlaces];
    int n = 0;
    for (int i = 0; i < ShotPlaces; ++i) {
        const ShotOutcome o =
            shotOutcome(v.board, rank[i].place.side, rank[i].place.position, v.loaded, v.missPenalty);
        int value = o.scoreChange;
        if (turnsAfter(o, v.othersPlayNext, turnsLeft) > 0)
            value += sideAfter(o, v.othersPlayNext) * bestScoreChange(o.after, v.next, o.missPenaltyAfter);
        keep(order, n, budget.ownShots, Scored{i, value});
    }
    int bestValue = Worst, bestRank = 0;
    for (int k = 0; k < n; ++k) {
        const int i = order[k].index;
        const ShotPlace p = rank[i].place;
        const ShotOutcome o = shotOutcome(v.board, p.side, p.position, v.loaded, v.missPenalty);
        BlokType kinds[6];
        int kindCount = 1;
        // The deal draws it as the turn ends, from the kinds the rules count then.
        if (told) kinds[0] = playTurn(s, p.side, p.position).after.next;
        else kindCount = kindsPresent(o.after, kinds);
        const int value = o.scoreChange * Unit +
                          sideAfter(o, v.othersPlayNext) *
                              replyValue(o.after, v.next, o.missPenaltyAfter, v.othersPlayNext,
                                         turnsAfter(o, v.othersPlayNext, turnsLeft), budget.replies, kinds,
                                         kindCount);
        if (value > bestValue || (value == bestValue && i < bestRank)) bestValue = value, bestRank = i;
    }
    return rank[bestRank];
}

// playMatch's game, where a seat may be the oracle or the copied Expert.
MatchResult playMeasured(const int seats[2], int turnLimit, uint32_t seed) {
    MatchResult m{};
    RulesState game = newGame(startUpState().board, seed, 2, turnLimit);
    uint32_t mind = computerSeed(game.board);
    m.first = game.currentPlayer - 1;
    ShotPlace from{Top, 1};
    for (int shots = 0; game.turnsLeft > 0 && shots < 20 * turnLimit + 100; ++shots) {
        const int seat = game.currentPlayer - 1;
        const SeatView v = seatView(game, from);
        ShotChoice c;
        if (seats[seat] == Oracle) {
            c = searched(game, v, true);
        } else if (seats[seat] == Copied) {
            c = searched(game, v, false);
            const ShotChoice e = expertShot(v);
            if (e.place.side != c.place.side || e.place.position != c.place.position) {
                std::fprintf(stderr, "strength: the oracle's copy of the search no longer matches the Expert's "
                                     "(seed %u)\n",
                             seed);
                std::exit(1);
            }
        } else {
            c = chooseShot((Skill)seats[seat], v, mind);
        }
        ++m.shots[seat];
        from = c.place;
        game = playTurn(game, c.place.side, c.place.position).after;
    }
    for (int s = 0; s < 2; ++s) m.scores[s] = game.scores[s + 1];
    m.winner = m.scores[0] > m.scores[1] ? 0 : m.scores[1] > m.scores[0] ? 1 : -1;
    return m;
}

// ---- The tally ----

struct Tally {
    int wins = 0, ties = 0, losses = 0;
    int first[3] = {0, 0, 0}, second[3] = {0, 0, 0};  // won, tied, lost, by who went first
    long points[2] = {0, 0};
    long shots[2] = {0, 0};
};

// Seat order swaps every game, so neither side always goes first.
Tally pair(int a, int b, int games, int turns, uint32_t firstSeed) {
    Tally t;
    for (int g = 0; g < games; ++g) {
        bool swap = g % 2 == 1;
        int seats[2] = {swap ? b : a, swap ? a : b};
        const uint32_t seed = firstSeed + (uint32_t)g / 2;
        MatchResult m;
        if (a >= Oracle || b >= Oracle) {
            m = playMeasured(seats, turns, seed);
        } else {
            const Skill skills[2] = {(Skill)seats[0], (Skill)seats[1]};
            m = playMatch(skills, 2, turns, seed);
        }
        int sa = swap ? 1 : 0;
        t.points[0] += m.scores[sa], t.shots[0] += m.shots[sa];
        t.points[1] += m.scores[1 - sa], t.shots[1] += m.shots[1 - sa];
        const int result = m.winner < 0 ? 1 : m.winner == sa ? 0 : 2;
        ++(result == 0 ? t.wins : result == 1 ? t.ties : t.losses);
        ++(m.first == sa ? t.first : t.second)[result];
    }
    return t;
}

}  // namespace

int main(int argc, char** argv) {
    int games = argc > 1 ? std::atoi(argv[1]) : 200;
    int turns = argc > 2 ? std::atoi(argv[2]) : 20;
    const char* mode = argc > 3 ? argv[3] : "";
    const bool probe = std::strcmp(mode, "probe") == 0, oracle = std::strcmp(mode, "oracle") == 0;
    const bool expertOnly = probe || std::strcmp(mode, "expert") == 0;
    const long offset = argc > 4 ? std::atol(argv[4]) : 0;
    if (games < 1 || turns < 1 || (argc > 3 && !expertOnly && !oracle) || offset < 0 || offset > 1000000000L) {
        std::fprintf(stderr, "usage: strength [games] [turn limit] [expert|probe|oracle] [seed offset]\n");
        return 2;
    }
    const uint32_t firstSeed = 1000u + (uint32_t)offset;
    const int pairs[][2] = {{Hard, Normal},      {Normal, Easy},        {Hard, Easy},   {Hard, RandomShots},
                            {Normal, RandomShots}, {Easy, RandomShots}, {Expert, Hard}, {Expert, Normal},
                            {Expert, Easy},      {Copied, Hard},        {Oracle, Hard}};
    const int expertFirst = 6, oracleFirst = 9, count = (int)(sizeof pairs / sizeof pairs[0]);
    const int from = oracle ? oracleFirst : expertOnly ? expertFirst : 0;
    const int end = oracle ? count : probe ? expertFirst + 1 : oracleFirst;
    std::printf("%d games per pairing, turn limit %d, seats swapped every game, seeds from %u.\n\n", games, turns,
                firstSeed);
    std::printf("| Pairing | Wins | Ties | Losses | Win rate | Points per shot |\n");
    std::printf("|---|---|---|---|---|---|\n");
    auto start = std::chrono::steady_clock::now();
    Tally tallies[count];
    for (int i = from; i < end; ++i) {
        const int* p = pairs[i];
        const Tally& t = tallies[i] = pair(p[0], p[1], games, turns, firstSeed);
        std::printf("| %s v %s | %d | %d | %d | %.0f%% | %.2f v %.2f |\n", names[p[0]], names[p[1]], t.wins,
                    t.ties, t.losses, 100.0 * t.wins / games,
                    t.shots[0] ? (double)t.points[0] / t.shots[0] : 0.0,
                    t.shots[1] ? (double)t.points[1] / t.shots[1] : 0.0);
        // A long run shows each row as it comes.
        std::fflush(stdout);
    }
    // The first shot on a fresh board scores much, so who went first weighs.
    std::printf("\n| Pairing | Going first: won / tied / lost | Going second |\n|---|---|---|\n");
    for (int i = from; i < end; ++i) {
        const Tally& t = tallies[i];
        std::printf("| %s v %s | %d / %d / %d | %d / %d / %d |\n", names[pairs[i][0]], names[pairs[i][1]],
                    t.first[0], t.first[1], t.first[2], t.second[0], t.second[1], t.second[2]);
    }
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("\n(%.1f s)\n", s);
    return 0;
}
