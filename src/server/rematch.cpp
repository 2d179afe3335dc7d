/*
 * Keeps the asks for a rematch as events on the ended game itself: one event with a seat for an
 * ask, and a last one with the new game's code. Each request reads those events back to learn who
 * has asked, adds the caller's own, and opens the new game once no seat is missing. All of it runs
 * in one transaction, and listeners and the play-now queue hear of it only after the commit.
 */
#include "server/rematch.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "protocol/events.h"
#include "server/games.h"
#include "server/playnow.h"
#include "server/ratings.h"

using json = nlohmann::json;

namespace {


// One event more on a game, only if nobody else added one meanwhile.
bool appendEvent(App& app, int64_t gameId, int64_t& events, GameEvent e, int64_t now) {
    // The caller's count is the guard: with events at 12 this event is number 13, and the UPDATE
    // changes a row only while the game still stands at 12.
    e.n = events + 1;
    e.type = EventKindNames[EventRematch];
    std::vector<Result> done =
        dbBatch(app.db, {{"UPDATE games SET events = ? WHERE id = ? AND events = ?", {P(e.n), P(gameId), P(events)}},
                         {"INSERT INTO events (game_id, n, kind, body, created) VALUES (?, ?, ?, ?, ?)",
                          {P(gameId), P(e.n), P(e.type), P(eventJson(e).dump()), P(now)}}});
    if (!done[0].ok || done[0].changes != 1 || !done[1].ok) return false;
    // Moved on only after success, since one request may append twice and the second event must
    // build on the first.
    events = e.n;
    dbNotify(app.db, std::to_string(gameId) + " " + std::to_string(events));
    return true;
}

}  // namespace

// Answers 200 with the code once the new game exists, 202 while other seats have yet to ask.
// Asking again is harmless: it adds no second ask, and after the game is made it returns the same
// code.
Reply askRematch(App& app, int64_t player, const std::string& code) {
    int64_t now = nowMs(app);
    Transaction t(app.db);
    if (!t.open) return refuse(503, "storage unavailable");
    Result g = dbQuery(app.db, "SELECT id, status, rated, turns, turn_seconds, events FROM games WHERE code = ?", {P(code)});
    if (!g.ok) return refuse(503, "storage unavailable");
    if (g.rows.empty()) return refuse(404, "no such game");
    int64_t gameId = g.rows[0].integer(0), events = g.rows[0].integer(5);
    bool rated = g.rows[0].integer(2) != 0;
    Result seats = dbQuery(app.db, "SELECT seat, player_id, computer FROM seats WHERE game_id = ? ORDER BY seat", {P(gameId)});
    Result asks = dbQuery(app.db, "SELECT body FROM events WHERE game_id = ? AND kind = ? ORDER BY n",
                          {P(gameId), P(EventKindNames[EventRematch])});
    if (!seats.ok || !asks.ok) return refuse(503, "storage unavailable");
    // 0 means no seat found, so this relies on seats being numbered from 1.
    int mine = 0;
    for (const Row& s : seats.rows)
        if (s.integer(1) == player) {
            // A seat the computer took over still carries the player's id, so matching the id
            // alone is not enough.
            if (s.integer(2)) return refuse(403, "the computer plays that seat");
            mine = (int)s.integer(0);
        }
    if (!mine) return refuse(403, "not your game");
    if (g.rows[0][1] != "ended") return refuse(409, "the game is not over");
    std::vector<int> asked;
    for (const Row& a : asks.rows) {
        GameEvent e;
        if (!parseEvent(a[0], &e)) continue;
        // An event with a code means the rematch is already open; answering with it keeps a late
        // or repeated ask from opening a second game.
        if (!e.code.empty()) return answer(200, json{{"code", e.code}});
        asked.push_back(e.seat);
    }
    // Compared after the commit, to publish only when this request added something.
    int64_t before = events;
    if (std::find(asked.begin(), asked.end(), mine) == asked.end()) {
        GameEvent e;
        e.seat = mine;
        if (!appendEvent(app, gameId, events, e, now)) return refuse(409, "the game changed meanwhile; try again");
        asked.push_back(mine);
    }
    bool everyone = true;
    std::vector<int64_t> players;
    for (const Row& s : seats.rows) {
        everyone = everyone && std::find(asked.begin(), asked.end(), (int)s.integer(0)) != asked.end();
        // Inserting at the front reverses the order: players 7, 8, 9 in seats 1, 2, 3 are passed
        // on as 9, 8, 7.
        players.insert(players.begin(), s.integer(1));  // the seats turned round
    }
    std::string made;
    if (everyone) {
        // A rated rematch keeps to one rated game at a time for each of them.
        for (int64_t p : players) {
            std::string open;
            if (!rated) break;
            if (!ratedGameOf(app.db, p, open)) return refuse(503, "storage unavailable");
            if (!open.empty()) return answer(409, json{{"error", "a player is in a rated game already"}, {"code", open}});
        }
        // Columns 3 and 4 are turns and turn_seconds, so the new game keeps the old one's length,
        // clock and rated flag.
        made = openGame(app, players, (int)g.rows[0].integer(3), (int)g.rows[0].integer(4), rated);
        GameEvent e;
        // Second event of the same request: if the last ask was number 21, the code goes out as
        // 22.
        e.code = made;
        if (made.empty() || !appendEvent(app, gameId, events, e, now)) return refuse(503, "storage unavailable");
    }
    if (!t.commit()) return refuse(503, "storage unavailable");
    if (app.published && events != before) app.published(gameId, events);
    if (made.empty()) return answer(202, json{{"state", "asked"}});
    // Done only after the commit, so a rematch that failed leaves its players in the queue.
    for (int64_t p : players) queueRemove(app.playNow, p);
    return answer(200, json{{"code", made}});
}
