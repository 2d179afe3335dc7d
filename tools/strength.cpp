// Plays fixed-seed two-player games between the computer skills, and against
// a player that fires from a random place, through the rules core alone.
// Prints a Markdown table: tools/strength [games] [turn limit] [expert|probe|oracle] [first seed],
// the mode for the Expert's pairings alone, Expert v Hard alone, or a
// measuring stick against Hard (below); the first seed moves every game's
// seed on from 1000, to try a change on games it was not tuned on.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/expert.h"
#include "core/selfplay.h"

namespace {

const char* const names[6] = {"Easy", "Normal", "Hard", "Expert", "Random", "Oracle"};

// Not a skill of the game: the Expert's search told the true kind that comes
// after Next, which no player sees. How well it does against Hard bounds what
// any fair guess at that kind can give this search.
constexpr int Oracle = 5;

int knob(const char* name, int fallback) {
    const char* v = std::getenv(name);
    return v ? std::atoi(v) : fallback;
}

struct Knobs {
    int ownWeight = knob("TRY_OWN", 60);
    int chooseWeight = knob("TRY_CHOOSE", 60);
    int ownShots = knob("TRY_SHOTS", 20);
    int replies = knob("TRY_REPLIES", 10);
    int evalWeight = knob("TRY_EVAL", 0);
    int evalKind = knob("TRY_EVALKIND", 0);
    int lastWeight = knob("TRY_LAST", 60);
    int fourthWeight = knob("TRY_FOURTH", 60);
    int sigma = knob("TRY_SCORE", 0);
    int fair4 = knob("TRY_FAIR4", 0);
    int thirds = knob("TRY_THIRDS", 5);
    int scoreFrom = knob("TRY_SCOREFROM", 1000);
};
const Knobs knobs;

constexpr int Worst = -1000000;
constexpr int Unit = 120;
constexpr int Unlimited = 1 << 20;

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

// How rich a board is in shots that score: over the kinds it holds, the
// scoring places (evalKind 0..1) or their points (2..3) per kind on average, in Units.
int richness(const BoardKinds& b, int missPenalty) {
    if (knobs.evalKind >= 4) {
        // Pairs of one kind side by side, each kind's weighed by its chance.
        BlokType kinds[6];
        const int n = kindsPresent(b, kinds);
        int pairs = 0;
        for (int c = 0; c < BoardSize; ++c)
            for (int r = 0; r < BoardSize; ++r) {
                const BlokType k = b.kind[c][r];
                if (k == 0) continue;
                if (c + 1 < BoardSize && b.kind[c + 1][r] == k) ++pairs;
                if (r + 1 < BoardSize && b.kind[c][r + 1] == k) ++pairs;
            }
        (void)missPenalty;
        return pairs * Unit / n;
    }
    BlokType kinds[6];
    const int n = kindsPresent(b, kinds);
    long total = 0;
    for (int k = 0; k < n; ++k)
        for (int i = 0; i < ShotPlaces; ++i) {
            ShotPlace p = placeAt(i);
            const int v = shotOutcome(b, p.side, p.position, kinds[k], missPenalty).scoreChange;
            if (v > 0) total += knobs.evalKind >= 2 ? v : 1;
        }
    return (int)(total * Unit / n);
}

int sideAfter(const ShotOutcome& o, bool othersPlayNext) { return o.reached && othersPlayNext ? -1 : 1; }
int turnsAfter(const ShotOutcome& o, bool othersPlayNext, int turnsLeft) {
    return o.reached && othersPlayNext ? turnsLeft - 1 : turnsLeft;
}

int replyValue(const BoardKinds& board, BlokType kind, int missPenalty, bool othersPlayNext, int turnsLeft,
               int replies, const BlokType* kinds, int kindCount, int* each = nullptr) {
    if (each)
        for (int k = 0; k < kindCount; ++k) each[k] = 0;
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
        // A third shot that is the game's last is not a guess at a board to come.
        const int own = turnsAfter(o, othersPlayNext, turnsLeft) == 1 ? knobs.lastWeight : knobs.ownWeight;
        // The board after the second shot, for whoever fires the third.
        const int eval = knobs.evalWeight && knobs.evalKind % 2 == 1
                             ? side * knobs.evalWeight * richness(o.after, o.missPenaltyAfter) / 100
                             : 0;
        for (int k = 0; k < kindCount; ++k) {
            const int value = o.scoreChange * Unit + side * knobs.chooseWeight * follow[k];
            if (value > chosen[k])
                chosen[k] = value, worth[k] = o.scoreChange * Unit + side * own * follow[k] + eval;
        }
    }
    int sum = 0;
    for (int k = 0; k < kindCount; ++k) sum += worth[k];
    if (each)
        for (int k = 0; k < kindCount; ++k) each[k] = worth[k];
    return sum / kindCount;
}

// Two more shots, by whoever fires third, told its kind and the one after:
// its points and, counted at `fourth` Units a point, the best that follows.
// In Units, for the third shooter.
int thirdAndFourth(const BoardKinds& board, int missPenalty, BlokType third, BlokType fourth,
                   bool othersPlayNext, int turnsLeft, int weigh) {
    if (turnsLeft <= 0) return 0;
    int best = Worst;
    for (int i = 0; i < ShotPlaces; ++i) {
        ShotPlace p = placeAt(i);
        const ShotOutcome o = shotOutcome(board, p.side, p.position, third, missPenalty);
        int follow = 0;
        if (turnsAfter(o, othersPlayNext, turnsLeft) > 0)
            bestScoreChanges(o.after, o.missPenaltyAfter, &fourth, 1, &follow);
        const int v = o.scoreChange * Unit + sideAfter(o, othersPlayNext) * weigh * follow;
        if (v > best) best = v;
    }
    return best;
}

// The oracle one shot deeper: the second shot chosen by its points and the
// third and fourth shots' worth, each kind the true one.
int deepReply(const RulesState& s1, const BoardKinds& board, BlokType kind, int missPenalty, bool othersPlayNext,
              int turnsLeft) {
    if (turnsLeft <= 0) return 0;
    Scored order[ShotPlaces];
    int n = 0;
    for (int i = 0; i < ShotPlaces; ++i) {
        ShotPlace p = placeAt(i);
        keep(order, n, knobs.replies, Scored{i, shotOutcome(board, p.side, p.position, kind, missPenalty).scoreChange});
    }
    int chosen = Worst, worth = Worst;
    for (int r = 0; r < n; ++r) {
        ShotPlace p = placeAt(order[r].index);
        const ShotOutcome o = shotOutcome(board, p.side, p.position, kind, missPenalty);
        const RulesState s2 = playTurn(s1, p.side, p.position).after;
        const int side = sideAfter(o, othersPlayNext);
        const int after = thirdAndFourth(o.after, o.missPenaltyAfter, s1.next, s2.next, othersPlayNext,
                                         turnsAfter(o, othersPlayNext, turnsLeft), knobs.fourthWeight);
        const int value = o.scoreChange * Unit + side * knobs.chooseWeight * after / Unit;
        if (value > chosen) chosen = value, worth = o.scoreChange * Unit + side * knobs.ownWeight * after / Unit;
    }
    return worth;
}

// A fair look one shot deeper: the kinds after Next averaged as the deal
// draws them, each shot chosen by whoever fires it knowing its own Next.
// The third shot, with kind `third`, on the board after the second: for
// each fourth kind its best among the few that score most now, with the
// fourth shot's best at `fourth` Units a point; averaged over those kinds.
// In Units, for the third shooter.
int fairThird(const BoardKinds& board, int missPenalty, BlokType third, const BlokType* fourths, int count,
              bool othersPlayNext, int turnsLeft) {
    if (turnsLeft <= 0) return 0;
    Scored order[ShotPlaces];
    int n = 0;
    for (int i = 0; i < ShotPlaces; ++i) {
        ShotPlace p = placeAt(i);
        keep(order, n, knobs.thirds, Scored{i, shotOutcome(board, p.side, p.position, third, missPenalty).scoreChange});
    }
    int best[6];
    for (int k = 0; k < count; ++k) best[k] = Worst;
    for (int t = 0; t < n; ++t) {
        ShotPlace p = placeAt(order[t].index);
        const ShotOutcome o = shotOutcome(board, p.side, p.position, third, missPenalty);
        int follow[6] = {};
        if (turnsAfter(o, othersPlayNext, turnsLeft) > 0)
            bestScoreChanges(o.after, o.missPenaltyAfter, fourths, count, follow);
        const int side = sideAfter(o, othersPlayNext);
        for (int k = 0; k < count; ++k) {
            const int v = o.scoreChange * Unit + side * knobs.fourthWeight * follow[k];
            if (v > best[k]) best[k] = v;
        }
    }
    int sum = 0;
    for (int k = 0; k < count; ++k) sum += best[k];
    return sum / count;
}

int fairReply(const BoardKinds& board, BlokType kind, int missPenalty, bool othersPlayNext, int turnsLeft,
              const BlokType* thirds, int thirdCount) {
    if (turnsLeft <= 0) return 0;
    Scored order[ShotPlaces];
    int n = 0;
    for (int i = 0; i < ShotPlaces; ++i) {
        ShotPlace p = placeAt(i);
        keep(order, n, knobs.replies, Scored{i, shotOutcome(board, p.side, p.position, kind, missPenalty).scoreChange});
    }
    int chosen[6], worth[6];
    for (int k = 0; k < thirdCount; ++k) chosen[k] = worth[k] = Worst;
    for (int r = 0; r < n; ++r) {
        ShotPlace p = placeAt(order[r].index);
        const ShotOutcome o = shotOutcome(board, p.side, p.position, kind, missPenalty);
        BlokType fourths[6];
        const int fourthCount = kindsPresent(o.after, fourths);
        const int side = sideAfter(o, othersPlayNext);
        const int left = turnsAfter(o, othersPlayNext, turnsLeft);
        for (int k = 0; k < thirdCount; ++k) {
            const int after = fairThird(o.after, o.missPenaltyAfter, thirds[k], fourths, fourthCount, othersPlayNext, left);
            const int value = o.scoreChange * Unit + side * knobs.chooseWeight * after / Unit;
            if (value > chosen[k]) chosen[k] = value, worth[k] = o.scoreChange * Unit + side * knobs.ownWeight * after / Unit;
        }
    }
    int sum = 0;
    for (int k = 0; k < thirdCount; ++k) sum += worth[k];
    return sum / thirdCount;
}

// The Expert's search, with the kind after Next either guessed as the Expert
// guesses it or, for the oracle, read from the game's generator.
ShotChoice probeShot(const RulesState& s, const SeatView& v, bool oracle) {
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
        keep(order, n, knobs.ownShots, Scored{i, value});
    }
    int bestValue = Worst, bestRank = 0;
    double bestKey = -1;
    for (int k = 0; k < n; ++k) {
        int i = order[k].index;
        const ShotOutcome o =
            shotOutcome(v.board, rank[i].place.side, rank[i].place.position, v.loaded, v.missPenalty);
        BlokType kinds[6];
        int kindCount;
        if (oracle) {
            // The deal draws it as the turn ends, from what this shot leaves.
            kinds[0] = playTurn(s, rank[i].place.side, rank[i].place.position).after.next;
            kindCount = 1;
        } else {
            kindCount = kindsPresent(o.after, kinds);
        }
        // The board after the first shot, for whoever fires the second.
        const int eval = knobs.evalWeight && knobs.evalKind % 2 == 0
                             ? sideAfter(o, v.othersPlayNext) * knobs.evalWeight *
                                   richness(o.after, o.missPenaltyAfter) / 100
                             : 0;
        if (!oracle && knobs.fair4) {
            const int value = o.scoreChange * Unit +
                              sideAfter(o, v.othersPlayNext) *
                                  fairReply(o.after, v.next, o.missPenaltyAfter, v.othersPlayNext,
                                            turnsAfter(o, v.othersPlayNext, turnsLeft), kinds, kindCount);
            if (value > bestValue || (value == bestValue && i < bestRank)) bestValue = value, bestRank = i;
            continue;
        }
        if (oracle && knob("TRY_DEEP", 0)) {
            const RulesState s1 = playTurn(s, rank[i].place.side, rank[i].place.position).after;
            const int value = o.scoreChange * Unit +
                              sideAfter(o, v.othersPlayNext) *
                                  deepReply(s1, o.after, v.next, o.missPenaltyAfter, v.othersPlayNext,
                                            turnsAfter(o, v.othersPlayNext, turnsLeft));
            if (value > bestValue || (value == bestValue && i < bestRank)) bestValue = value, bestRank = i;
            continue;
        }
        int each[6];
        int value = o.scoreChange * Unit + eval +
                    sideAfter(o, v.othersPlayNext) *
                        replyValue(o.after, v.next, o.missPenaltyAfter, v.othersPlayNext,
                                   turnsAfter(o, v.othersPlayNext, turnsLeft), knobs.replies, kinds, kindCount,
                                   each);
        if (knobs.sigma > 0 && v.othersPlayNext && v.turnsLeft > 0 && v.turnsLeft <= knobs.scoreFrom) {
            // Told the scores: the chance to finish ahead, the shots past the
            // look-ahead taken as noise of sigma tenths of a point each.
            const int me = s.currentPlayer, other = me == 1 ? 2 : 1;
            const double lead = (s.scores[me] - s.scores[other]) * Unit;
            const int rest = v.turnsLeft - 3;
            double chance = 0;
            for (int c = 0; c < kindCount; ++c) {
                const double end = lead + o.scoreChange * Unit + sideAfter(o, v.othersPlayNext) * each[c];
                chance += rest <= 0 ? (end > 0 ? 1.0 : end == 0 ? 0.5 : 0.0)
                                    : 0.5 * std::erfc(-end / (knobs.sigma * Unit / 10.0 * std::sqrt(2.0 * rest)));
            }
            const double key = chance / kindCount;
            if (bestKey < 0 || key > bestKey * (1 + 1e-9) ||
                (key >= bestKey * (1 - 1e-9) && (value > bestValue || (value == bestValue && i < bestRank))))
                bestKey = key, bestValue = value, bestRank = i;
            continue;
        }
        if (value > bestValue || (value == bestValue && i < bestRank)) bestValue = value, bestRank = i;
    }
    return rank[bestRank];
}

// playMatch's game, with seats that may be the probe or the oracle.
MatchResult playProbeMatch(const int seats[2], int turnLimit, uint32_t seed) {
    MatchResult m{};
    RulesState game = newGame(startUpState().board, seed, 2, turnLimit);
    uint32_t mind = computerSeed(game.board);
    m.first = game.currentPlayer - 1;
    ShotPlace from{Top, 1};
    for (int shots = 0; game.turnsLeft > 0 && shots < 20 * turnLimit + 100; ++shots) {
        const int seat = game.currentPlayer - 1;
        SeatView v = seatView(game, from);
        ShotChoice c = seats[seat] == Oracle   ? probeShot(game, v, true)
                       : seats[seat] == Expert ? probeShot(game, v, false)
                                               : chooseShot((Skill)seats[seat], v, mind);
        ++m.shots[seat];
        from = c.place;
        const Turn t = playTurn(game, c.place.side, c.place.position);
        if (knob("TRY_DUMP", 0)) {
            const ShotChoice h = hardShot(v);
            std::printf("seed %u seat %d %-6s turns %2d pen %d L%d N%d -> %c%-2d %+3d %s  (hard %c%d %+d)  %d:%d\n", seed,
                        seat, names[seats[seat]], game.turnsLeft, game.missPenalty, game.loaded, game.next,
                        "TRBL"[c.place.side], c.place.position, t.outcome.scoreChange,
                        t.outcome.reached ? "" : "keep", "TRBL"[h.place.side], h.place.position, h.scoreChange,
                        t.after.scores[1], t.after.scores[2]);
        }
        game = t.after;
    }
    for (int s = 0; s < 2; ++s) m.scores[s] = game.scores[s + 1];
    m.winner = m.scores[0] > m.scores[1] ? 0 : m.scores[1] > m.scores[0] ? 1 : -1;
    return m;
}

struct Tally {
    int wins = 0, ties = 0, losses = 0;
    int first[3] = {0, 0, 0}, second[3] = {0, 0, 0};  // won, tied, lost by who went first
    long points[2] = {0, 0};
    long shots[2] = {0, 0};
};

// Seat order swaps every game, so neither side always goes first.
Tally pair(int a, int b, int games, int turns, uint32_t firstSeed, bool probe) {
    Tally t;
    for (int g = 0; g < games; ++g) {
        bool swap = g % 2 == 1;
        int seats[2] = {swap ? b : a, swap ? a : b};
        const uint32_t seed = firstSeed + (uint32_t)g / 2;
        MatchResult m;
        if (probe) {
            m = playProbeMatch(seats, turns, seed);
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
    bool probe = std::strcmp(mode, "probe") == 0;
    bool oracle = std::strcmp(mode, "oracle") == 0;
    bool trial = std::strcmp(mode, "try") == 0;
    bool expertOnly = probe || std::strcmp(mode, "expert") == 0;
    long firstSeed = 1000 + (argc > 4 ? std::atol(argv[4]) : 0);
    if (games < 1 || turns < 1 || (argc > 3 && !expertOnly && !oracle && !trial) || firstSeed < 0 ||
        firstSeed > 0x7fffffffL) {
        std::fprintf(stderr, "usage: strength [games] [turn limit] [expert|probe|oracle] [first seed]\n");
        return 2;
    }
    const int pairs[][2] = {{Hard, Normal},        {Normal, Easy},        {Hard, Easy},
                            {Hard, RandomShots},   {Normal, RandomShots}, {Easy, RandomShots},
                            {Expert, Hard},        {Expert, Normal},      {Expert, Easy},
                            {Oracle, Hard},        {Expert, Hard}};
    const int expertFirst = 6, oracleRow = 9, trialRow = 10;
    std::printf("%d games per pairing, turn limit %d, seats swapped every game, seeds from %ld.\n\n", games,
                turns, firstSeed);
    std::printf("| Pairing | Wins | Ties | Losses | Win rate | Points per shot |\n");
    std::printf("|---|---|---|---|---|---|\n");
    auto start = std::chrono::steady_clock::now();
    Tally tallies[sizeof pairs / sizeof pairs[0]];
    const int from = oracle ? oracleRow : trial ? trialRow : expertOnly ? expertFirst : 0;
    const int end = oracle || trial || probe ? from + 1 : oracleRow;
    for (int i = from; i < end; ++i) {
        const int* p = pairs[i];
        Tally& t = tallies[i] = pair(i == trialRow ? knob("TRY_A", p[0]) : p[0], p[1], games, turns, (uint32_t)firstSeed, i >= oracleRow);
        std::printf("| %s v %s | %d | %d | %d | %.0f%% | %.2f v %.2f |\n", names[p[0]], names[p[1]],
                    t.wins, t.ties, t.losses, 100.0 * t.wins / games,
                    t.shots[0] ? (double)t.points[0] / t.shots[0] : 0.0,
                    t.shots[1] ? (double)t.points[1] / t.shots[1] : 0.0);
        // A long run shows each row as it comes.
        std::fflush(stdout);
    }
    // The first shot of a fresh board scores much, so who goes first weighs.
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
