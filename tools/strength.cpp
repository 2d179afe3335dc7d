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

const char* const names[6] = {"Easy", "Normal", "Hard", "Expert", "Random", "Oracle"};

// The kind the deal draws after Next once `first` has gone: the true one.
int trueKind(const void* context, ShotPlace first, const BoardKinds&, BlokType out[6]) {
    out[0] = playTurn(*static_cast<const RulesState*>(context), first.side, first.position).after.next;
    return 1;
}

// A seat's shot: the oracle's, or its skill's as the game chooses it.
ShotChoice measured(const void* context, int seat, const RulesState& game, const SeatView& view, uint32_t& random) {
    const int who = static_cast<const int*>(context)[seat];
    if (who == Oracle) return expertShotKnowing(view, ExpertFull, trueKind, &game);
    return chooseShot((Skill)who, view, random);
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
        const MatchResult m = playMatchWith(measured, seats, 2, turns, seed);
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
                            {Expert, Easy},      {Expert, Hard},        {Oracle, Hard}};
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
