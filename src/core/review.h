// A look back over a played game, shot by shot: what each shot made against
// what the Expert would have made with the same blok from the same board (in
// a game of turns; alone, the most points the blok could make there).
// Plain values; the game hands over the states its shots were fired from.
#pragma once

#include <vector>

#include "core/coach.h"
#include "core/rules.h"

// A shot within this many points of the best counts as a good one.
constexpr int ReviewCloseEnough = 3;

struct ReviewShot {
    RulesState before;  // as the shot was fired
    int player;         // 1..6, who fired it
    ShotPlace made;
    int madePoints;     // points, or minus the miss cost
    ShotPlace best;     // the Expert's shot, or the most points alone
    int bestPoints;
    int missed;         // how much less than the best, 0 when as good or better
};

struct ReviewSummary {
    int shots;
    int close;     // within ReviewCloseEnough of the best
    int accuracy;  // close shots in percent, 0 with no shots
    int missed;    // points missed in all
};

// One shot fired from `before` at `made`; `from` is where the shooter stood.
ReviewShot reviewShot(const RulesState& before, ShotPlace made, ShotPlace from);

// A whole game of turns from its start, as the rules play it (an online game
// rebuilt from its history): the shots in order.
std::vector<ReviewShot> reviewTurns(const RulesState& start, const ShotPlace* shots, int count);

// The summary of the shots of the seats counted (1..6; all when none is),
// e.g. the people's seats and not the computers'.
ReviewSummary summarise(const std::vector<ReviewShot>& shots, const bool* countSeat = nullptr);

// The shots that missed anything, the most first (the earlier between equals):
// the order a review walks when asked for the next worst.
std::vector<int> worstFirst(const std::vector<ReviewShot>& shots);
