// Thinking about a board through the rules core: the best shot for a hint,
// and the choices of the computer players at each skill. Plain values only.
#pragma once

#include <cstdint>

#include "core/rules.h"

constexpr int ShotPlaces = 40;  // ten places on each of the four sides

struct ShotPlace {
    ShooterSide side;
    int position;  // 1..10
};

// Place 0..39: Top 1..10, then Right, Bottom, Left.
ShotPlace placeAt(int i);

// The single-direction steps of a shortest walk of the shooter.
enum WalkStep : int32_t { StepNone = -1, StepUp = 0, StepDown = 1, StepLeft = 2, StepRight = 3 };

// Button steps the shooter needs from one place to another.
int shooterSteps(ShotPlace from, ShotPlace to);
// The first step of a shortest walk, StepNone when already there.
WalkStep firstStep(ShotPlace from, ShotPlace to);

struct ShotChoice {
    ShotPlace place;
    int steps;        // from where the shooter stands
    int scoreChange;  // points, or minus the miss cost
    int points;
    bool reached;     // false: the line is empty
};

// Every place scored, best first: most points, then the fewest steps, then
// the order Top, Right, Bottom, Left and position. Returns ShotPlaces.
int rankShots(const BoardKinds& board, BlokType loaded, int missPenalty, ShotPlace from,
              ShotChoice out[ShotPlaces]);
// The most one shot of this kind makes anywhere on the board.
int bestScoreChange(const BoardKinds& board, BlokType kind, int missPenalty);
// The coach's answer. A miss is a fair answer when nothing scores.
ShotChoice bestShot(const BoardKinds& board, BlokType loaded, int missPenalty, ShotPlace from);

// Expert looks ahead (core/expert); RandomShots only measures the others.
enum Skill : int32_t { Easy = 0, Normal = 1, Hard = 2, Expert = 3, RandomShots = 4 };

// What a player in a seat knows when it chooses.
struct SeatView {
    BoardKinds board;
    BlokType loaded;
    BlokType next;       // the "Next:" blok
    int missPenalty;
    ShotPlace from;
    bool othersPlayNext; // after a shot that reaches bloks another seat plays
    int32_t turnsLeft = 0; // as the panel shows it; 0 when turns do not run out
};
// The seat's view of a game, the shooter standing at `from`: every computer,
// local or the server's, sees the board through this one.
SeatView seatView(const RulesState& s, ShotPlace from);

// A small generator of the computer's own, apart from the game's draws.
uint32_t nextRandom(uint32_t& state);
// The computers' generator at a game's start, from the board just dealt: all
// computer seats of a game draw from this one.
uint32_t computerSeed(const BoardKinds& board);

// Hard: the best shot counting the next one with "Next:".
ShotChoice hardShot(const SeatView& view);
// The Expert's shot (core/expert, which also offers other budgets).
ShotChoice expertShot(const SeatView& view);

// The place a computer of this skill fires from (core/computers, above the
// coach and the Expert both).
ShotChoice chooseShot(Skill skill, const SeatView& view, uint32_t& random);
