/*
 * Keeps the waiting players in three containers that change together: the entries by player, a
 * rating order and a set of join times. queueAdd files a player in all of them and queueRemove
 * takes the player out of all of them, through iterators kept in the slot. Partners are found in
 * two ways, outward from one player's place (queuePartner) or over the whole rating order at once
 * (queueSweep). Both let a pair meet when its rating gap fits the wider of the two allowances,
 * which grow with waiting. Times are milliseconds passed in by the caller.
 */
#include "server/playnow.h"

#include <algorithm>
#include <cmath>


namespace {

// With the default rules a player accepts 100 points on joining and 150 after 5 seconds. A join
// time ahead of `now` counts as no wait, so the allowance never drops below `gap`.
double allowance(const PlayNowEntry& e, int64_t now, const PlayNowRules& rules) {
    return rules.gap + rules.gapPerSecond * (double)std::max<int64_t>(0, now - e.joinedMs) / 1000.0;
}


// Two who just played each other wait for someone else, unless nobody else waits.
bool mayMeet(const PlayNowEntry& a, const PlayNowEntry& b, size_t waiting) {
    if (a.player == b.player) return false;
    bool rematch = a.lastOpponent == b.player || b.lastOpponent == a.player;
    // `waiting` counts these two as well, so 2 means there is nobody else to wait for.
    return !rematch || waiting <= 2;
}

}  // namespace

bool queueGone(const PlayNowEntry& e, int64_t now, const PlayNowRules& rules) { return now - e.polledMs > rules.expireMs; }

// Multimap and multiset iterators stay valid while other elements come and go, so the slot can
// keep them until its own removal.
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
    // Erasing by iterator removes this player alone, where erasing by key would take everyone with
    // the same rating or join time. The slot goes last because it holds both iterators.
    q.byRating.erase(it->second.at);
    q.joinedTimes.erase(it->second.joined);
    q.slots.erase(it);
}

const PlayNowEntry* queueFind(const PlayNowQueue& q, int64_t player) {
    auto it = q.slots.find(player);
    return it == q.slots.end() ? nullptr : &it->second.entry;
}

void queueExpire(PlayNowQueue& q, int64_t now, const PlayNowRules& rules) {
    // Collected first, since removing from `slots` inside the loop would invalidate the iterator
    // it runs on.
    std::vector<int64_t> left;
    for (auto& [player, slot] : q.slots)
        if (queueGone(slot.entry, now, rules)) left.push_back(player);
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
    // Stepping back from begin() is undefined, so having nobody below is noted before `down`
    // moves.
    bool downDone = down == q.byRating.begin();
    if (!downDone) --down;
    for (;;) {
        bool upDone = up == q.byRating.end();
        double upGap = upDone ? INFINITY : up->first - me.rating;
        double downGap = downDone ? INFINITY : me.rating - down->first;
        // A finished side counts as infinitely far, so this also ends the search when both sides
        // are done, before either iterator is read.
        if (std::min(upGap, downGap) > reach) return 0;
        bool takeUp = upGap <= downGap;
        int64_t other = takeUp ? up->second : down->second;
        const PlayNowEntry& them = q.slots.at(other).entry;
        double gap = takeUp ? upGap : downGap;
        // A refused neighbour does not end the search. For a newcomer at 1500, a newcomer at 1620
        // is too far, yet someone at 1640 who has waited 5 seconds allows 150 and is taken.
        if (mayMeet(me, them, q.slots.size()) && !queueGone(them, now, rules) &&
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
            bool near = gap <= std::max(allowance(a, now, rules), allowance(b, now, rules));
            if (near && mayMeet(a, b, order.size()) && !queueGone(a, now, rules) && !queueGone(b, now, rules))
                candidates.push_back({gap, i, j});
        }
    // Ratings 1500, 1540 and 1550 give gaps of 40, 50 and 10. The 10 is taken first, which uses up
    // 1540 and 1550, and 1500 waits on.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& x, const Candidate& y) { return x.gap < y.gap; });
    std::vector<bool> taken(order.size());
    std::vector<std::pair<PlayNowEntry, PlayNowEntry>> pairs;
    for (const Candidate& c : candidates) {
        if (taken[c.a] || taken[c.b]) continue;
        taken[c.a] = taken[c.b] = true;
        // Copied, because `order` points into the slots that the removal below destroys.
        pairs.push_back({*order[c.a], *order[c.b]});
    }
    for (auto& [a, b] : pairs) queueRemove(q, a.player), queueRemove(q, b.player);
    return pairs;
}
