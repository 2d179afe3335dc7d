#include "server/playnow.h"

#include <sys/random.h>

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "server/app.h"
#include "server/ratings.h"

using json = nlohmann::json;

namespace {

double allowance(const PlayNowEntry& e, int64_t now, const PlayNowRules& rules) {
    return rules.gap + rules.gapPerSecond * (double)std::max<int64_t>(0, now - e.joinedMs) / 1000.0;
}

bool gone(const PlayNowEntry& e, int64_t now, const PlayNowRules& rules) { return now - e.polledMs > rules.expireMs; }

// Two who just played each other wait for someone else, unless nobody else waits.
bool mayMeet(const PlayNowEntry& a, const PlayNowEntry& b, size_t waiting) {
    if (a.player == b.player) return false;
    bool rematch = a.lastOpponent == b.player || b.lastOpponent == a.player;
    return !rematch || waiting <= 2;
}

Reply answer(int status, const json& body) {
    Reply r;
    r.status = status;
    r.body = body.dump();
    return r;
}

int64_t nowOf(App& app) { return app.clockMs ? app.clockMs() : wallClockMs(); }

json waiting(const PlayNowQueue& q, const PlayNowEntry& e, int64_t now) {
    return json{{"state", "waiting"}, {"waited", (now - e.joinedMs) / 1000}, {"queue", q.slots.size()}};
}

// The game of a pair, seats drawn: whoever sits first is a coin's toss.
std::string startPair(App& app, int64_t a, int64_t b) {
    uint8_t coin = 0;
    if (getrandom(&coin, 1, 0) == 1 && (coin & 1)) std::swap(a, b);
    Transaction t(app.db);
    if (!t.open) return {};
    std::string code = openGame(app, {a, b}, app.playNowRules.turns, app.playNowRules.turnSeconds, true);
    if (code.empty() || !t.commit()) return {};
    return code;
}

}  // namespace

bool queueAdd(PlayNowQueue& q, const PlayNowEntry& e) {
    if (q.slots.count(e.player)) return false;
    auto at = q.byRating.emplace(e.rating, e.player);
    auto joined = q.joinedTimes.insert(e.joinedMs);
    q.slots.emplace(e.player, PlayNowQueue::Slot{e, at, joined});
    return true;
}

void queueRemove(PlayNowQueue& q, int64_t player) {
    auto it = q.slots.find(player);
    if (it == q.slots.end()) return;
    q.byRating.erase(it->second.at);
    q.joinedTimes.erase(it->second.joined);
    q.slots.erase(it);
}

const PlayNowEntry* queueFind(const PlayNowQueue& q, int64_t player) {
    auto it = q.slots.find(player);
    return it == q.slots.end() ? nullptr : &it->second.entry;
}

void queueExpire(PlayNowQueue& q, int64_t now, const PlayNowRules& rules) {
    std::vector<int64_t> left;
    for (auto& [player, slot] : q.slots)
        if (gone(slot.entry, now, rules)) left.push_back(player);
    for (int64_t p : left) queueRemove(q, p);
}

int64_t queuePartner(const PlayNowQueue& q, int64_t player, int64_t now, const PlayNowRules& rules) {
    auto self = q.slots.find(player);
    if (self == q.slots.end() || q.joinedTimes.empty()) return 0;
    const PlayNowEntry& me = self->second.entry;
    // Nobody's allowance is wider than the longest waiter's: no partner lies further.
    PlayNowEntry longest;
    longest.joinedMs = *q.joinedTimes.begin();
    double reach = std::max(allowance(me, now, rules), allowance(longest, now, rules));
    // Outward from the player's place, the nearer side first.
    auto up = std::next(self->second.at), down = self->second.at;
    bool downDone = down == q.byRating.begin();
    if (!downDone) --down;
    for (;;) {
        bool upDone = up == q.byRating.end();
        double upGap = upDone ? INFINITY : up->first - me.rating;
        double downGap = downDone ? INFINITY : me.rating - down->first;
        if (std::min(upGap, downGap) > reach) return 0;
        bool takeUp = upGap <= downGap;
        int64_t other = takeUp ? up->second : down->second;
        const PlayNowEntry& them = q.slots.at(other).entry;
        double gap = takeUp ? upGap : downGap;
        if (mayMeet(me, them, q.slots.size()) && !gone(them, now, rules) &&
            gap <= std::max(allowance(me, now, rules), allowance(them, now, rules)))
            return other;
        if (takeUp) {
            ++up;
        } else if (down == q.byRating.begin()) {
            downDone = true;
        } else {
            --down;
        }
    }
}

std::vector<std::pair<PlayNowEntry, PlayNowEntry>> queueSweep(PlayNowQueue& q, int64_t now, const PlayNowRules& rules) {
    // The closest pairs are neighbours in rating order; one further when a
    // neighbour is the player's last opponent. Closest first, each player once.
    std::vector<const PlayNowEntry*> order;
    order.reserve(q.byRating.size());
    for (auto& [rating, player] : q.byRating) order.push_back(&q.slots.at(player).entry);
    struct Candidate {
        double gap;
        size_t a, b;
    };
    std::vector<Candidate> candidates;
    for (size_t i = 0; i < order.size(); ++i)
        for (size_t j = i + 1; j < order.size() && j <= i + 2; ++j) {
            const PlayNowEntry &a = *order[i], &b = *order[j];
            double gap = b.rating - a.rating;
            if (mayMeet(a, b, order.size()) && !gone(a, now, rules) && !gone(b, now, rules) && gap <= std::max(allowance(a, now, rules), allowance(b, now, rules)))
                candidates.push_back({gap, i, j});
        }
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& x, const Candidate& y) { return x.gap < y.gap; });
    std::vector<bool> taken(order.size());
    std::vector<std::pair<PlayNowEntry, PlayNowEntry>> pairs;
    for (const Candidate& c : candidates) {
        if (taken[c.a] || taken[c.b]) continue;
        taken[c.a] = taken[c.b] = true;
        pairs.push_back({*order[c.a], *order[c.b]});
    }
    for (auto& [a, b] : pairs) queueRemove(q, a.player), queueRemove(q, b.player);
    return pairs;
}

Reply playNowJoin(App& app, int64_t player) {
    PlayNowQueue& q = app.playNow;
    int64_t now = nowOf(app);
    if (const PlayNowEntry* e = queueFind(q, player); e && !gone(*e, now, app.playNowRules)) {
        q.slots.at(player).entry.polledMs = now;
        return answer(202, waiting(q, *e, now));
    }
    std::string open;
    if (!ratedGameOf(app, player, open)) return answer(503, json{{"error", "storage unavailable"}});
    if (!open.empty()) return answer(409, json{{"error", "you are in a rated game already"}, {"code", open}});
    if (q.slots.size() >= app.playNowRules.cap) {
        Reply r = answer(503, json{{"error", "too many players waiting"}});
        r.headers.push_back({"Retry-After", "5"});
        return r;
    }
    queueRemove(q, player);  // a place given up by not asking
    PlayNowEntry e;
    e.player = player;
    e.joinedMs = e.polledMs = now;
    if (!playerStanding(app, player, e.rating, e.lastOpponent)) return answer(503, json{{"error", "storage unavailable"}});
    queueAdd(q, e);
    if (int64_t other = queuePartner(q, player, now, app.playNowRules)) {
        PlayNowEntry them = *queueFind(q, other);
        queueRemove(q, player);
        queueRemove(q, other);
        std::string code = startPair(app, other, player);
        if (!code.empty()) return answer(200, json{{"code", code}});
        // The storage failed: both wait on, and the clock tries again.
        queueAdd(q, e);
        queueAdd(q, them);
    }
    return answer(202, waiting(q, *queueFind(q, player), now));
}

Reply playNowState(App& app, int64_t player) {
    PlayNowQueue& q = app.playNow;
    int64_t now = nowOf(app);
    // One who stopped asking and came back starts waiting afresh.
    if (const PlayNowEntry* e = queueFind(q, player); e && gone(*e, now, app.playNowRules)) queueRemove(q, player);
    if (queueFind(q, player)) {
        PlayNowEntry& e = q.slots.at(player).entry;
        e.polledMs = now;
        return answer(200, waiting(q, e, now));
    }
    std::string open;
    if (!ratedGameOf(app, player, open)) return answer(503, json{{"error", "storage unavailable"}});
    if (!open.empty()) return answer(200, json{{"state", "paired"}, {"code", open}});
    return answer(200, json{{"state", "none"}});
}

Reply playNowLeave(App& app, int64_t player) {
    queueRemove(app.playNow, player);
    return answer(200, json{{"state", "none"}});
}

void playNowTick(App& app) {
    PlayNowQueue& q = app.playNow;
    int64_t now = nowOf(app);
    if (q.slots.empty() || now - q.sweptMs < app.playNowRules.sweepMs) return;
    q.sweptMs = now;
    queueExpire(q, now, app.playNowRules);
    std::vector<PlayNowEntry> kept;
    for (auto& [a, b] : queueSweep(q, now, app.playNowRules)) {
        // A failed game leaves the pair for the next sweep; nothing is half made.
        if (startPair(app, a.player, b.player).empty()) kept.push_back(a), kept.push_back(b);
    }
    for (const PlayNowEntry& e : kept) queueAdd(q, e);
}
