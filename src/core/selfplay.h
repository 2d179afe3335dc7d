// Whole Multi-Player games between computer skills through the rules core
// alone, with no screen: for measuring how strong each skill is.
#pragma once

#include <cstdint>

#include "core/coach.h"

struct MatchResult {
    int scores[6];
    int shots[6];
    int first;   // the seat that went first
    int winner;  // seat 0..5, -1 for a tie at the top
};

// Seats take turns as in Multi-Player, by the game's own rules: a shot that
// reaches bloks passes the turn and uses one of turnLimit turns; the board,
// the kinds and who goes first come from the game's generator seeded with
// `seed`, as a game after start-up deals them.
MatchResult playMatch(const Skill* seats, int seatCount, int turnLimit, uint32_t seed);

// The same game with each shot chosen by `choose`: from the game as it
// stands (its generator too, which a seat's view leaves out), the seat's view
// and the computers' one generator. For measuring sticks that are no skill.
using SeatChooser = ShotChoice (*)(const void* context, int seat, const RulesState& game, const SeatView& view,
                                   uint32_t& random);
MatchResult playMatchWith(SeatChooser choose, const void* context, int seatCount, int turnLimit, uint32_t seed);
