// Glicko-2 ratings as plain functions: a player's rating, deviation and
// volatility after one rating period of games.
#pragma once

struct Glicko {
    double rating = 1500, deviation = 350, volatility = 0.06;
};

// One game of the period: the opponent as they were before it, and the
// score (1 a win, 0.5 a draw, 0 a loss).
struct GlickoGame {
    double rating, deviation, score;
};

// The system constant: how fast volatility may move.
constexpr double GlickoTau = 0.5;

// A period with no games only widens the deviation.
Glicko glickoUpdate(const Glicko& player, const GlickoGame* games, int count, double tau = GlickoTau);
