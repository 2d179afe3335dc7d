/*
 * Follows a daily game while it is played and later tells whether a finished recording is that
 * same game. Check points arrive one by one and are stored if their number, frame and arrival time
 * fit; the first that does not fit marks the attempt as unseen for good. When the replay comes in,
 * the stored points are laid against it piece by piece. The two halves share nothing but the
 * database, so a restart between them loses nothing stored.
 */
#include "server/witness.h"

#include <algorithm>
#include <ctime>
#include <nlohmann/json.hpp>

#include "protocol/boards.h"
#include "protocol/witness.h"

using json = nlohmann::json;

namespace {

// By default dump throws on text that is not valid UTF-8; the replace handler puts a substitute
// character there instead.
WitnessAnswer witnessAnswer(int status, const json& body) {
    return WitnessAnswer{status, body.dump(-1, ' ', false, json::error_handler_t::replace)};
}


// Three outcomes in one query: no row means the day was never started, a null why means the
// attempt is still seen live, and a why that is set means it no longer is.
const char* const AttemptSql =
    "SELECT s.started, u.why FROM daily_starts s LEFT JOIN daily_unseen u ON u.player_id = s.player_id"
    " AND u.day = s.day WHERE s.player_id = ? AND s.day = ?";

struct Attempt {
    std::string day;
    int64_t started = 0;
    std::string unseen;  // why it is no longer seen live; empty while it is
};

// The player's ranked attempt: today's, or one begun just before midnight.
// False when the storage did not answer; day empty when there is none.
bool findAttempt(Db& db, int64_t playerId, int64_t now, Attempt* a) {
    // Today is tried first, then the day before, so a game begun at 23:55 still takes its points
    // at 00:05. The attempt's age is not checked here; dailyProgress does that against
    // DailyWindowMs.
    for (int64_t back : {0LL, 86400000LL}) {
        std::string day = dayOf(now - back);
        Result r = dbQuery(db, AttemptSql, {P(playerId), P(day)});
        if (!r.ok) return false;
        if (r.rows.empty()) continue;
        a->day = day;
        a->started = r.rows[0].integer(0);
        a->unseen = r.rows[0].null[1] ? "" : r.rows[0][1];
        return true;
    }
    return true;
}

// The points kept so far, in order; false when the storage did not answer.
bool keptPoints(Db& db, int64_t playerId, const std::string& day, std::vector<WitnessPoint>* points,
                std::vector<int64_t>* arrivals) {
    Result r = dbQuery(db, "SELECT body, arrived FROM daily_points WHERE player_id = ? AND day = ? ORDER BY point",
                       {P(playerId), P(day)});
    if (!r.ok) return false;
    for (const Row& row : r.rows) {
        WitnessPoint p;
        // A stored point that cannot be read counts as a storage failure, so callers never judge
        // an attempt on part of its points.
        if (!readWitnessPoint(row[0], &p)) return false;
        points->push_back(p);
        if (arrivals) arrivals->push_back(row.integer(1));
    }
    return true;
}

}  // namespace

// The day in UTC, as used for the key of the daily tables: 0 gives 1970-01-01. The buffer has room
// for three ints of full width.
std::string dayOf(int64_t ms) {
    time_t t = (time_t)(ms / 1000);
    tm u;
    gmtime_r(&t, &u);
    char s[48];
    std::snprintf(s, sizeof s, "%04d-%02d-%02d", u.tm_year + 1900, u.tm_mon + 1, u.tm_mday);
    return s;
}

// Answers 200 for a point stored or already held, 400 for an unreadable one, 409 when another copy
// won the race, 422 when the attempt is missing or not seen live, and 503 when storage fails.
// Storage failures do not mark the attempt, so the client can send the point again.
WitnessAnswer dailyProgress(Db& db, const WitnessTiming& timing, int64_t now, int64_t playerId,
                            const std::string& body) {
    WitnessPoint p;
    if (!readWitnessPoint(body, &p)) return witnessAnswer(400, json{{"error", "not a check point of a game"}});
    Attempt a;
    if (!findAttempt(db, playerId, now, &a)) return witnessAnswer(503, json{{"error", "storage unavailable"}});
    if (a.day.empty()) return witnessAnswer(422, json{{"error", "start the daily game first"}});
    if (!a.unseen.empty()) return witnessAnswer(422, json{{"error", NotSeenLive}, {"why", a.unseen}});
    std::vector<WitnessPoint> points;
    std::vector<int64_t> arrivals;
    if (!keptPoints(db, playerId, a.day, &points, &arrivals)) return witnessAnswer(503, json{{"error", "storage unavailable"}});

    // The same point again: its answer was lost on the way back.
    if (p.point <= (int32_t)points.size() && points[(size_t)p.point - 1] == p) return witnessAnswer(200, json{{"point", p.point}});

    const int32_t prevFrame = points.empty() ? 0 : points.back().frame;
    // Before the first point, the start of the attempt stands in for the previous arrival.
    const int64_t prevArrival = arrivals.empty() ? a.started : arrivals.back();
    // The game's time to this point, at 30 frames a second.
    const double gameMs = p.frame * 1000.0 / 30.0 / timing.pace;
    // The slack is one second plus 3% of the game's time. At pace 1, frame 900 is 30000 ms into
    // the game, so the point may arrive from 28100 ms after the start.
    const double earliest = a.started + gameMs - (1000.0 + gameMs * 0.03);
    // Grace counts from the later of the schedule and the previous arrival. If a point is due at
    // 30000 ms but the one before it came at 35000, it has until 35000 plus the grace, so one
    // delay is not held against the points after it.
    const double latest = std::max<double>(a.started + gameMs, prevArrival) + timing.graceMs;
    // The first test that matches gives the reason, and the order matters: once the number tests
    // have passed, p.point is the next number and the frame tests can multiply by it. An ordinary
    // point must sit exactly on its multiple of ReplayCheckFrames; the end may fall anywhere from
    // the previous point's frame up to that multiple.
    std::string why;
    if (p.point <= (int32_t)points.size())
        why = "a check point sent twice, differently";
    else if (p.point != (int32_t)points.size() + 1)
        why = "a check point missing";
    else if (!points.empty() && points.back().end)
        why = "a check point after the end";
    else if (p.end ? (p.frame < prevFrame || p.frame > p.point * ReplayCheckFrames)
                   : p.frame != p.point * ReplayCheckFrames)
        why = "a check point at the wrong frame";
    else if ((!p.events.empty() && p.events.front().frame < prevFrame) ||
             (!p.ticks.empty() && p.ticks.front().frame < prevFrame))
        why = "a check point going back in the game";
    else if (now - a.started > DailyWindowMs)
        why = "a check point more than 15 minutes after the start";
    else if (now < earliest)
        why = "a check point before the game could reach it";
    else if (now > latest)
        why = "a check point too late";
    if (!why.empty()) {
        // On a conflict the row already there stays, so the first reason recorded is the one later
        // answers give.
        dbQuery(db, "INSERT INTO daily_unseen (player_id, day, why) VALUES (?, ?, ?) ON CONFLICT DO NOTHING",
                {P(playerId), P(a.day), P(why)});
        return witnessAnswer(422, json{{"error", NotSeenLive}, {"why", why}});
    }
    // The body is written out again from the parsed point, not copied from the request, and
    // keptPoints reads it back with the same reader.
    Result stored = dbQuery(db,
                            "INSERT INTO daily_points (player_id, day, point, body, arrived) VALUES (?, ?, ?, ?, ?)"
                            " ON CONFLICT DO NOTHING",
                            {P(playerId), P(a.day), P(p.point), P(witnessPointBody(p)), P(now)});
    if (!stored.ok) return witnessAnswer(503, json{{"error", "storage unavailable"}});
    // Two copies of one point at once: the first one in is the point.
    if (stored.changes == 0) return witnessAnswer(409, json{{"error", "that check point is already taken"}});
    return witnessAnswer(200, json{{"point", p.point}});
}

// WitnessUnknown is kept for storage failures, so the caller can tell "could not look" from
// NotSeen, which is a verdict.
Witnessed witnessed(Db& db, int64_t playerId, const std::string& day, const Replay& replay) {
    Result start = dbQuery(db, AttemptSql, {P(playerId), P(day)});
    if (!start.ok) return WitnessUnknown;
    if (start.rows.empty() || !start.rows[0].null[1]) return NotSeen;
    std::vector<WitnessPoint> points;
    if (!keptPoints(db, playerId, day, &points, nullptr)) return WitnessUnknown;
    // The last point must be the end and lie on the replay's final frame; an attempt whose end was
    // never stored fails here.
    if (points.empty() || !points.back().end || points.back().frame != replay.header.frames) return NotSeen;
    // The points laid end to end are the whole recording.
    size_t e = 0, t = 0;
    // e and t run on across the points and are not reset: if the first point holds 3 events and
    // the second 4, they are matched with the replay's events 0 to 2 and 3 to 6.
    for (size_t i = 0; i < points.size(); ++i) {
        const WitnessPoint& p = points[i];
        if (i >= replay.checks.size() || replay.checks[i] != p.check) return NotSeen;
        for (const ReplayEvent& x : p.events) {
            if (e >= replay.events.size()) return NotSeen;
            const ReplayEvent& y = replay.events[e++];
            if (x.frame != y.frame || x.polls != y.polls || x.code != y.code) return NotSeen;
        }
        for (const ReplayTick& x : p.ticks) {
            if (t >= replay.ticks.size()) return NotSeen;
            const ReplayTick& y = replay.ticks[t++];
            if (x.frame != y.frame || x.count != y.count) return NotSeen;
        }
    }
    // The loop proves only that the points match the replay's beginning. Equal counts rule out a
    // remainder: 7 events in the points against 8 in the replay leave e at 7, and the answer is
    // NotSeen.
    bool whole = e == replay.events.size() && t == replay.ticks.size() && points.size() == replay.checks.size();
    return whole ? SeenLive : NotSeen;
}
