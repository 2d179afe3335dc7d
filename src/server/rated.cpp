/*
 * Answers the Play Now requests and runs the periodic pairing, both over the one queue in
 * `app.playNow`. A join looks for a partner at once, and whoever finds none is left for
 * playNowTick while asking again through playNowState, which renews the place. Pairs leave the
 * queue before startPair opens their game in the database, and are put back if that fails. A
 * player paired by somebody else's request or by the clock is no longer in the queue and learns of
 * the game from the database.
 */
#include "server/rated.h"

#include <sys/random.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "server/games.h"
#include "server/playnow.h"
#include "server/ratings.h"

using json = nlohmann::json;

namespace {

// Whole seconds, rounded down: 2500 ms shows as 2. The queue size includes the player asking.
json waiting(const PlayNowQueue& q, const PlayNowEntry& e, int64_t now) {
    return json{{"state", "waiting"}, {"waited", (now - e.joinedMs) / 1000}, {"queue", q.slots.size()}};
}

Reply storageFailed() { return refuse(503, "storage unavailable"); }

// The game of a pair, seats drawn: whoever sits first is a coin's toss.
// Empty when it was not made: `busy` then names a player already seated in
// a rated game (paired meanwhile by another server), 0 when the storage failed.
std::string startPair(App& app, int64_t a, int64_t b, int64_t& busy) {
    // Set before any return, since callers pass it uninitialised and read it whenever the code
    // comes back empty.
    busy = 0;
    uint8_t coin = 0;
    // If no random byte can be had, the players keep the order they were passed in.
    if (getrandom(&coin, 1, 0) == 1 && (coin & 1)) std::swap(a, b);
    Transaction t(app.db);
    if (!t.open) return {};
    // Looked up inside the transaction that opens the game, because this server's queue knows
    // nothing of pairings made elsewhere.
    for (int64_t p : {a, b}) {
        std::string open;
        if (!ratedGameOf(app.db, p, open)) return {};
        if (!open.empty()) {
            busy = p;
            return {};
        }
    }
    std::string code = openGame(app, {a, b}, app.playNowRules.turns, app.playNowRules.turnSeconds, true);
    // The code is handed out only after the commit, so no player is sent to a game that was not
    // stored.
    if (code.empty() || !t.commit()) return {};
    return code;
}

}  // namespace

Reply playNowJoin(App& app, int64_t player) {
    PlayNowQueue& q = app.playNow;
    int64_t now = nowMs(app);
    // Joining again while waiting renews the poll time but not the join time, so the allowance
    // gained so far is kept.
    if (const PlayNowEntry* e = queueFind(q, player); e && !queueGone(*e, now, app.playNowRules)) {
        q.slots.at(player).entry.polledMs = now;
        return answer(202, waiting(q, *e, now));
    }
    std::string open;
    if (!ratedGameOf(app.db, player, open)) return storageFailed();
    if (!open.empty()) return answer(409, json{{"error", "you are in a rated game already"}, {"code", open}});
    if (q.slots.size() >= app.playNowRules.cap) {
        Reply r = answer(503, json{{"error", "too many players waiting"}});
        r.headers.push_back({"Retry-After", "5"});
        return r;
    }
    // queueAdd refuses a player who still has a slot, so the old one must go first or its old join
    // time would stay.
    queueRemove(q, player);  // a place given up by not asking
    PlayNowEntry e;
    e.player = player;
    e.joinedMs = e.polledMs = now;
    // Read before the entry is added, because the rating decides its place in the queue. A failure
    // here leaves the player out of it.
    if (!playerStanding(app.db, player, e.rating, e.lastOpponent)) return storageFailed();
    queueAdd(q, e);
    if (int64_t other = queuePartner(q, player, now, app.playNowRules)) {
        // A copy, as removing the partner frees the entry queueFind points to, and it may have to
        // go back.
        PlayNowEntry them = *queueFind(q, other);
        queueRemove(q, player);
        queueRemove(q, other);
        int64_t busy;
        std::string code = startPair(app, other, player, busy);
        if (!code.empty()) return answer(200, json{{"code", code}});
        // Whoever is free waits on, and the clock tries again.
        queueAdd(q, e);
        // The partner returns with the old join time and so loses no allowance. One found busy
        // already has a game and stays out.
        if (busy != other) queueAdd(q, them);
    }
    return answer(202, waiting(q, *queueFind(q, player), now));
}

Reply playNowState(App& app, int64_t player) {
    PlayNowQueue& q = app.playNow;
    int64_t now = nowMs(app);
    // One who stopped asking and came back starts waiting afresh.
    if (const PlayNowEntry* e = queueFind(q, player); e && queueGone(*e, now, app.playNowRules)) queueRemove(q, player);
    if (queueFind(q, player)) {
        PlayNowEntry& e = q.slots.at(player).entry;
        e.polledMs = now;
        return answer(200, waiting(q, e, now));
    }
    std::string open;
    // Reached when the player is not waiting, which is also how one learns of having been paired
    // since the last request.
    if (!ratedGameOf(app.db, player, open)) return storageFailed();
    if (!open.empty()) return answer(200, json{{"state", "paired"}, {"code", open}});
    return answer(200, json{{"state", "none"}});
}

Reply playNowLeave(App& app, int64_t player) {
    // Does nothing for a player who is not waiting, so leaving twice gives the same answer. A game
    // already opened is not touched.
    queueRemove(app.playNow, player);
    return answer(200, json{{"state", "none"}});
}

void playNowTick(App& app) {
    PlayNowQueue& q = app.playNow;
    int64_t now = nowMs(app);
    // However often the clock calls, sweeps stay at least `sweepMs` apart: with 250, after a sweep
    // at 1000 a call at 1200 returns and one at 1250 runs.
    if (q.slots.empty() || now - q.sweptMs < app.playNowRules.sweepMs) return;
    q.sweptMs = now;
    // Goes before the sweep so that the gone don't count as waiting, which would keep two recent
    // opponents apart when nobody else is there.
    queueExpire(q, now, app.playNowRules);
    std::vector<PlayNowEntry> kept;
    for (auto& [a, b] : queueSweep(q, now, app.playNowRules)) {
        // A failed game leaves the pair for the next sweep; nothing is half made.
        int64_t busy;
        if (!startPair(app, a.player, b.player, busy).empty()) continue;
        // A `busy` of 0 matches neither player, so after a storage failure both are kept.
        for (const PlayNowEntry& e : {a, b})
            if (e.player != busy) kept.push_back(e);
    }
    for (const PlayNowEntry& e : kept) queueAdd(q, e);
}

Reply showRatings(App& app, int64_t viewer) {
    json out;
    return ratingsBoard(app.db, viewer, out) ? answer(200, out) : storageFailed();
}

Reply showPlayer(App& app, const std::string& name) {
    json out;
    int status = playerPage(app.db, name, out);
    return status == 200 ? answer(200, out) : status == 404 ? refuse(404, "no such player") : storageFailed();
}
