// The Expert computer: looks two shots past its own, over the "Next:" blok
// and then every kind the deal can bring up, weighted as the deal draws them.
// It knows what a player sees: the board, the blok in hand and Next.
#pragma once

#include "core/coach.h"

// How far the Expert looks: its own shots kept after a first sort, the
// replies it weighs for each of them. More of either costs more per shot.
struct ExpertBudget {
    int ownShots;
    int replies;
};
constexpr ExpertBudget ExpertFull{20, 10};
// A review asks about every shot of a game at once, so it looks less wide.
constexpr ExpertBudget ExpertReview{12, 6};

// The Expert's shot within a budget; the same view gives the same shot.
// expertShot (core/coach.h) is this with ExpertFull.
ShotChoice expertShotWithin(const SeatView& view, ExpertBudget budget);

// The kinds that may come after "Next:" once `first` has gone and left
// `after`, each as likely; how many. The Expert takes every kind still on
// the board, as the deal draws them.
using KindsAfter = int (*)(const void* context, ShotPlace first, const BoardKinds& after, BlokType out[6]);
int kindsOnBoard(const void* context, ShotPlace first, const BoardKinds& after, BlokType out[6]);
// The same search with those kinds from elsewhere: the strength tool's
// measuring stick tells it the true one, which no player sees.
ShotChoice expertShotKnowing(const SeatView& view, ExpertBudget budget, KindsAfter kinds, const void* context);

// The most one shot of each of `kinds` makes anywhere on the board, as
// bestScoreChange finds it one kind at a time, only quicker.
void bestScoreChanges(const BoardKinds& board, int missPenalty, const BlokType* kinds, int count,
                      int best[6]);
