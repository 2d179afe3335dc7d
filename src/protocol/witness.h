// The ranked daily seen live: at each check point of its recording the game
// sends what it recorded since the one before (POST /api/daily/progress), and
// at its end the rest. The server keeps the points as they come and ranks
// only the game they add up to.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/replaycodec.h"

struct WitnessPoint {
    int32_t point = 0;  // 1, 2, ... in the order they were taken
    int32_t frame = 0;  // the check point's frame of play; the end's for the last
    bool end = false;
    std::vector<ReplayEvent> events;  // recorded since the point before
    std::vector<ReplayTick> ticks;
    uint32_t check = 0;  // the recording's check value at frame

    bool operator==(const WitnessPoint& o) const;
};

// How long after its time a point may come; the game gives up retrying then.
constexpr int32_t WitnessGraceSeconds = 20;
// A point's body, however busy the thumbs: five seconds hold a few dozen events.
constexpr size_t WitnessBodyLimit = 16 * 1024;

std::string witnessPointBody(const WitnessPoint& p);
// Strict: every field there and of its type, the events and ticks in order
// and no later than the point's frame.
bool readWitnessPoint(const std::string& body, WitnessPoint* out);
// The points a whole recorded game would have sent, in order: for tools and
// tests that play a kept game to the server as if live.
std::vector<std::string> replayWitnessBodies(const Replay& r);
