// The ranked daily seen live: the server keeps each check point of the
// attempt as it comes, refuses one that comes before the game could have
// reached it or long after, and ranks only the game the points add up to.
#pragma once

#include <cstdint>
#include <string>

#include "core/replaycodec.h"
#include "server/db.h"

// The reason a daily that was not witnessed is not ranked.
constexpr const char* NotSeenLive = "not seen live from its start";

// How late a point may come, and (tests) how many times faster than 30
// frames a second a game may go.
struct WitnessTiming {
    double graceMs = 20000;
    double pace = 1;
};

// POST /api/daily/progress at nowMs: the status and the JSON answer.
struct WitnessAnswer {
    int status;
    std::string body;
};
WitnessAnswer dailyProgress(Db& db, const WitnessTiming& timing, int64_t nowMs, int64_t playerId,
                            const std::string& body);

enum Witnessed : int32_t { SeenLive, NotSeen, WitnessUnknown /* the storage did not answer */ };
// Whether replay is exactly the attempt the points showed, from its first to its end.
Witnessed witnessed(Db& db, int64_t playerId, const std::string& day, const Replay& replay);

// The UTC day of a time, YYYY-MM-DD: the daily's day.
std::string dayOf(int64_t ms);
