// Players' Glicko-2 ratings: moved when a rated game ends, each game its own
// rating period, and the boards that show them.
#pragma once

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

#include "protocol/events.h"
#include "server/db.h"

// Shown with a question mark: the rating is still a guess.
constexpr double ProvisionalDeviation = 110;

struct RatedSeat {
    int seat;
    int64_t player;
    std::string name;
    bool computer;  // replaced after its timeouts: lost, whatever the score
};

// Inside the caller's transaction, with the game's end: stores each seat's
// result once (a game's end seen again changes nothing and reads back what
// was stored) and fills the end event's ratings. False: storage failed.
bool rateGame(Db& db, int64_t gameId, const std::vector<RatedSeat>& seats, int winner, int64_t now,
              std::vector<RatingChange>& out);

// The unfinished rated game the player sits in (empty: none); false when
// the storage failed.
bool ratedGameOf(Db& db, int64_t player, std::string& code);
// The player's rating, and the opponent of their last rated game (0: none).
bool playerStanding(Db& db, int64_t player, double& rating, int64_t& lastOpponent);
// GET /api/ratings: the top 50 and the viewer (0: signed out); false when
// the storage failed.
bool ratingsBoard(Db& db, int64_t viewer, nlohmann::json& out);
// GET /api/players/NAME: 200, 404 (unknown or banned) or 503.
int playerPage(Db& db, const std::string& name, nlohmann::json& out);
