// Plays fixed-seed two-player games between the computer skills, and against
// a player that fires from a random place, through the rules core alone.
// Prints a Markdown table: tools/strength [games] [turn limit] [expert|probe],
// the last for the Expert's pairings alone, or Expert v Hard alone.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/selfplay.h"

namespace {

const char* const names[5] = {"Easy", "Normal", "Hard", "Expert", "Random"};

struct Tally {
    int wins = 0, ties = 0, losses = 0;
    long points[2] = {0, 0};
    long shots[2] = {0, 0};
};

// Seat order swaps every game, so neither side always goes first.
Tally pair(Skill a, Skill b, int games, int turns) {
    Tally t;
    for (int g = 0; g < games; ++g) {
        bool swap = g % 2 == 1;
        Skill seats[2] = {swap ? b : a, swap ? a : b};
        MatchResult m = playMatch(seats, 2, turns, 1000u + (uint32_t)g / 2);
        int sa = swap ? 1 : 0;
        t.points[0] += m.scores[sa], t.shots[0] += m.shots[sa];
        t.points[1] += m.scores[1 - sa], t.shots[1] += m.shots[1 - sa];
        if (m.winner < 0) ++t.ties;
        else if (m.winner == sa) ++t.wins;
        else ++t.losses;
    }
    return t;
}

}  // namespace

int main(int argc, char** argv) {
    int games = argc > 1 ? std::atoi(argv[1]) : 200;
    int turns = argc > 2 ? std::atoi(argv[2]) : 20;
    bool probe = argc > 3 && std::strcmp(argv[3], "probe") == 0;
    bool expertOnly = probe || (argc > 3 && std::strcmp(argv[3], "expert") == 0);
    if (games < 1 || turns < 1 || (argc > 3 && !expertOnly)) {
        std::fprintf(stderr, "usage: strength [games] [turn limit] [expert|probe]\n");
        return 2;
    }
    const Skill pairs[][2] = {{Hard, Normal},        {Normal, Easy},        {Hard, Easy},
                              {Hard, RandomShots},   {Normal, RandomShots}, {Easy, RandomShots},
                              {Expert, Hard},        {Expert, Normal},      {Expert, Easy}};
    const int expertFirst = 6;
    std::printf("%d games per pairing, turn limit %d, seats swapped every game.\n\n", games, turns);
    std::printf("| Pairing | Wins | Ties | Losses | Win rate | Points per shot |\n");
    std::printf("|---|---|---|---|---|---|\n");
    auto start = std::chrono::steady_clock::now();
    const int end = probe ? expertFirst + 1 : (int)(sizeof pairs / sizeof pairs[0]);
    for (int i = expertOnly ? expertFirst : 0; i < end; ++i) {
        const Skill* p = pairs[i];
        Tally t = pair(p[0], p[1], games, turns);
        std::printf("| %s v %s | %d | %d | %d | %.0f%% | %.2f v %.2f |\n", names[p[0]], names[p[1]],
                    t.wins, t.ties, t.losses, 100.0 * t.wins / games,
                    t.shots[0] ? (double)t.points[0] / t.shots[0] : 0.0,
                    t.shots[1] ? (double)t.points[1] / t.shots[1] : 0.0);
        // A long run shows each row as it comes.
        std::fflush(stdout);
    }
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("\n(%.1f s)\n", s);
    return 0;
}
