/*
 * Turns a finished two-seat rated game into new ratings, and reads ratings back for the
 * matchmaking queue, the board and the player pages. rateGame stores one result row per seat and
 * updates both players, then reports from the stored rows, so a repeated call reports the same
 * changes without rating again. Ratings are stored with all their digits and rounded only on the
 * way out. In the functions that return bool, false means failure, and finding nothing is told
 * apart from it where that is a normal answer.
 */
#include "server/ratings.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "server/glicko.h"

using json = nlohmann::json;

namespace {

double real(const Row& r, size_t i) { return std::strtod(r[i].c_str(), nullptr); }
// Halves go away from zero: 1500.5 becomes 1501.
int rounded(double x) { return (int)std::lround(x); }
// Bound as text: every digit a double holds, on both backends.
Param num(double x) {
    // Seventeen significant digits bring back the same double when read again. The longest such
    // text is 24 characters, so it fits with its terminator.
    char s[32];
    std::snprintf(s, sizeof s, "%.17g", x);
    return P(s);
}

// results: 2 a win, 1 a draw, 0 a loss.
const char* const ResultNames[3] = {"loss", "draw", "win"};

// Reads columns by position, so it must stay in step with StandingColumns. Whether a rating is
// provisional is judged on the exact deviation, not the rounded one shown.
json standing(const Row& r) {
    // name, rating, deviation, volatility, rated games
    return json{{"name", r[0]},
                {"rating", rounded(real(r, 1))},
                {"deviation", rounded(real(r, 2))},
                {"provisional", real(r, 2) > ProvisionalDeviation},
                {"games", r.integer(4)}};
}

// playerPage appends the id after these as column 5, so adding or moving a column here shifts what
// it reads too.
const char* const StandingColumns = "p.name, p.rating, p.deviation, p.volatility, p.rated_games";

}  // namespace

// Several statements are written with no transaction opened here. A false can come after the first
// seat is already stored, so the caller must run this inside a transaction and not commit on
// false.
bool rateGame(Db& db, int64_t gameId, const std::vector<RatedSeat>& seats, int winner, int64_t now,
              std::vector<RatingChange>& out) {
    out.clear();
    // Any other number of seats is not rated, which is a success with no changes to report.
    if (seats.size() != 2) return true;
    Result done = dbQuery(db,
                          "SELECT r.seat, p.name, r.rating_before, r.rating_after, r.deviation_after FROM rated_results r"
                          " JOIN players p ON p.id = r.player_id WHERE r.game_id = ? ORDER BY r.seat",
                          {P(gameId)});
    if (!done.ok) return false;
    if (done.rows.empty()) {
        // Both players are read before either is written, so the second seat is rated against the
        // opponent's strength before the game, not the value just updated.
        Glicko before[2];
        for (int i = 0; i < 2; ++i) {
            Result r = dbQuery(db, "SELECT rating, deviation, volatility FROM players WHERE id = ?", {P(seats[i].player)});
            if (!r.ok || r.rows.empty()) return false;
            before[i] = Glicko{real(r.rows[0], 0), real(r.rows[0], 1), real(r.rows[0], 2)};
        }
        for (int i = 0; i < 2; ++i) {
            const RatedSeat &me = seats[i], &them = seats[1 - i];
            // A seat marked `computer` loses whatever `winner` says, and its opponent wins unless
            // marked too. Otherwise 0 is a draw and any other value names the winning seat: with
            // `winner` 2, seat 2 gets 2 and the other gets 0.
            int result = me.computer ? 0 : them.computer ? 2 : winner == 0 ? 1 : winner == me.seat ? 2 : 0;
            // Glicko scores a win 1, a draw 0.5 and a loss 0. Dividing by 2.0 and not 2 keeps the
            // draw from becoming 0.
            GlickoGame game{before[1 - i].rating, before[1 - i].deviation, result / 2.0};
            Glicko after = glickoUpdate(before[i], &game, 1);
            // The key (game, player) keeps a second end of the same game out.
            Result row = dbQuery(db,
                                 "INSERT INTO rated_results (game_id, player_id, seat, opponent_id, result, rating_before,"
                                 " rating_after, deviation_after, created) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"
                                 " ON CONFLICT DO NOTHING",
                                 {P(gameId), P(me.player), P(me.seat), P(them.player), P(result),
                                  num(before[i].rating), num(after.rating),
                                  num(after.deviation), P(now)});
            // No changed row means the conflict clause skipped the insert because the result
            // already exists. Stopping here keeps the rating update below from being applied
            // twice.
            if (!row.ok || row.changes != 1) return false;
            Result up = dbQuery(db,
                                "UPDATE players SET rating = ?, deviation = ?, volatility = ?, rated_games = rated_games + 1"
                                " WHERE id = ?",
                                {num(after.rating), num(after.deviation), num(after.volatility), P(me.player)});
            if (!up.ok || up.changes != 1) return false;
        }
        // The rows now exist, so this second call takes the reading path below and goes no deeper.
        // First and repeated reports thus come from the same stored values.
        return rateGame(db, gameId, seats, winner, now, out);
    }
    for (const Row& r : done.rows)
        out.push_back(RatingChange{(int)r.integer(0), r[1], rounded(real(r, 2)), rounded(real(r, 3)),
                                   real(r, 4) > ProvisionalDeviation});
    return true;
}

// True with an empty code means the player is in no unfinished rated game; false means the query
// failed. Should there be several, the newest is given.
bool ratedGameOf(Db& db, int64_t player, std::string& code) {
    Result r = dbQuery(db,
                       "SELECT g.code FROM seats s JOIN games g ON g.id = s.game_id"
                       " WHERE s.player_id = ? AND g.rated = 1 AND g.status <> 'ended' ORDER BY g.id DESC LIMIT 1",
                       {P(player)});
    code = r.ok && !r.rows.empty() ? r.rows[0][0] : std::string();
    return r.ok;
}

bool playerStanding(Db& db, int64_t player, double& rating, int64_t& lastOpponent) {
    Result r = dbQuery(db,
                       "SELECT p.rating, (SELECT opponent_id FROM rated_results WHERE player_id = p.id"
                       " ORDER BY created DESC, game_id DESC LIMIT 1) FROM players p WHERE p.id = ?",
                       {P(player)});
    if (!r.ok || r.rows.empty()) return false;
    rating = real(r.rows[0], 0);
    // The subquery gives null for a player without rated games, reported as 0, which no player's
    // id matches in the queue.
    lastOpponent = r.rows[0].null[1] ? 0 : r.rows[0].integer(1);
    return true;
}

bool ratingsBoard(Db& db, int64_t viewer, json& out) {
    // Players with equal ratings are ordered by id, so the list does not shuffle between requests.
    Result top = dbQuery(db, std::string("SELECT ") + StandingColumns +
                                 " FROM players p WHERE p.banned = 0 AND p.rated_games > 0"
                                 " ORDER BY p.rating DESC, p.id ASC LIMIT 50");
    if (!top.ok) return false;
    json list = json::array();
    for (const Row& r : top.rows) list.push_back(standing(r));
    json you = nullptr;
    // The viewer's own line skips the board's filters, so it appears below the top 50 or before a
    // first rated game. A viewer of 0, or an id with no row, gets null.
    if (viewer) {
        Result me = dbQuery(db, std::string("SELECT ") + StandingColumns + " FROM players p WHERE p.id = ?", {P(viewer)});
        if (!me.ok) return false;
        if (!me.rows.empty()) you = standing(me.rows[0]);
    }
    out = json{{"top", list}, {"you", you}};
    return true;
}

int playerPage(Db& db, const std::string& name, json& out) {
    std::string key = name;
    // The cast matters because tolower is undefined for negative values, which bytes above 127
    // become where char is signed.
    for (char& c : key) c = (char)std::tolower((unsigned char)c);
    // A banned player is filtered out here and so gets the same 404 as a name that does not exist.
    Result p = dbQuery(db, std::string("SELECT ") + StandingColumns + ", p.id FROM players p WHERE p.name_key = ? AND p.banned = 0",
                       {P(key)});
    if (!p.ok) return 503;
    if (p.rows.empty()) return 404;
    const Row& me = p.rows[0];
    out = standing(me);
    out["volatility"] = real(me, 3);
    Result recent = dbQuery(db,
                            "SELECT g.code, o.name, r.result, r.rating_before, r.rating_after FROM rated_results r"
                            " JOIN games g ON g.id = r.game_id JOIN players o ON o.id = r.opponent_id"
                            " WHERE r.player_id = ? ORDER BY r.created DESC, r.game_id DESC LIMIT 20",
                            {P(me.integer(5))});
    if (!recent.ok) return 503;
    json games = json::array();
    for (const Row& r : recent.rows) {
        // A stored value outside 0 to 2 is shown as a loss, which keeps the index within
        // ResultNames.
        int result = (int)r.integer(2);
        // The change is the difference of the rounded ratings, so it agrees with the whole numbers
        // players see: 1500.4 to 1507.6 reads as 1500 to 1508 and shows 8, though the exact
        // difference is 7.2.
        games.push_back(json{{"code", r[0]},
                             {"opponent", r[1]},
                             {"result", ResultNames[result < 0 || result > 2 ? 0 : result]},
                             {"change", rounded(real(r, 4)) - rounded(real(r, 3))},
                             {"replay", "/api/games/" + r[0]}});
    }
    out["recent"] = games;
    return 200;
}
