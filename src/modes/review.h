// The review of a played game, shot by shot, and its one-line summary for
// the results. The thinking is the core's (core/review); this draws it.
#pragma once

#include <vector>

#include "core/review.h"
#include "engine/replay.h"

// Set while a ranked online daily attempt is under way and its game not yet
// sent: looking back would then be a hint, so no review is offered.
extern bool reviewHeld;

// The shots a game fired, each against the Expert's from the same state.
std::vector<ReviewShot> reviewGame(const std::vector<GameShot>& shots);
// The summary of the people's seats (every seat when all were computers).
ReviewSummary reviewSummary(const std::vector<ReviewShot>& shots, int players, int computerSeats);
// "Review (X): 82% good shots, 35 missed".
void reviewLine(const ReviewSummary& summary, char* buf, int size);

// The review page until B: LEFT/RIGHT walk the shots, A jumps to the next
// that missed the most. Returns with the screen for the caller to redraw.
void showReview(const std::vector<ReviewShot>& shots, const ReviewSummary& summary);
