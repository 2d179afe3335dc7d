// Play Now: strangers waiting for a rated game, paired by rating. The queue
// lives in the server's memory; the pairing below is plain functions over it
// so the bench and the tests drive it without a server.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

// Every rated game is played by these rules (docs/online.md says them).
constexpr int RatedTurns = 20;  // both seats together
constexpr int RatedTurnSeconds = 30;

struct PlayNowRules {
    size_t cap = 20000;         // players waiting at once; beyond, 503
    int64_t expireMs = 10000;   // a waiting player who stops asking leaves
    double gap = 100;           // rating points two players may be apart...
    double gapPerSecond = 10;   // ...widening as they wait
    int64_t sweepMs = 250;      // how often the waiting are paired among themselves
    int turns = RatedTurns, turnSeconds = RatedTurnSeconds;
};

struct PlayNowEntry {
    int64_t player = 0;
    double rating = 1500;
    int64_t lastOpponent = 0;  // of the last rated game: not paired again at once
    int64_t joinedMs = 0, polledMs = 0;
};

struct PlayNowQueue {
    std::multimap<double, int64_t> byRating;
    struct Slot {
        PlayNowEntry entry;
        std::multimap<double, int64_t>::iterator at;
        std::multiset<int64_t>::iterator joined;
    };
    std::unordered_map<int64_t, Slot> slots;
    std::multiset<int64_t> joinedTimes;  // the longest wait bounds how far a partner may be
    int64_t sweptMs = 0;
};

// False when the player already waits or the queue is full.
bool queueAdd(PlayNowQueue& q, const PlayNowEntry& e);
void queueRemove(PlayNowQueue& q, int64_t player);
const PlayNowEntry* queueFind(const PlayNowQueue& q, int64_t player);
// The player stopped asking: never paired, dropped at the next sweep.
bool queueGone(const PlayNowEntry& e, int64_t now, const PlayNowRules& rules);
// Drops the players who stopped asking.
void queueExpire(PlayNowQueue& q, int64_t now, const PlayNowRules& rules);
// The closest allowed partner of one waiting player, 0 when none; neither
// leaves the queue.
int64_t queuePartner(const PlayNowQueue& q, int64_t player, int64_t now, const PlayNowRules& rules);
// Pairs the waiting among themselves, closest ratings first; the pairs leave
// the queue.
std::vector<std::pair<PlayNowEntry, PlayNowEntry>> queueSweep(PlayNowQueue& q, int64_t now, const PlayNowRules& rules);
