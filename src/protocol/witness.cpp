/*
 * Writes a WitnessPoint as JSON, reads one back strictly, and cuts a finished recording into the
 * points it would have sent. Events travel as arrays of frame, polls and code, and ticks as frame
 * and count, so the order of the numbers must be the same in witnessPointBody and
 * readWitnessPoint. replayWitnessBodies builds its texts with the same writer.
 */
#include "protocol/witness.h"

#include <nlohmann/json.hpp>

using json = nlohmann::json;

bool WitnessPoint::operator==(const WitnessPoint& o) const {
    if (point != o.point || frame != o.frame || end != o.end || check != o.check) return false;
    if (events.size() != o.events.size() || ticks.size() != o.ticks.size()) return false;
    for (size_t i = 0; i < events.size(); ++i) {
        const ReplayEvent &a = events[i], &b = o.events[i];
        if (a.frame != b.frame || a.polls != b.polls || a.code != b.code) return false;
    }
    for (size_t i = 0; i < ticks.size(); ++i)
        if (ticks[i].frame != o.ticks[i].frame || ticks[i].count != o.ticks[i].count) return false;
    return true;
}

std::string witnessPointBody(const WitnessPoint& p) {
    json events = json::array(), ticks = json::array();
    for (const ReplayEvent& e : p.events) events.push_back(json::array({e.frame, e.polls, e.code}));
    for (const ReplayTick& t : p.ticks) ticks.push_back(json::array({t.frame, t.count}));
    return json{{"point", p.point}, {"frame", p.frame}, {"end", p.end},
                {"events", events}, {"ticks", ticks},   {"check", p.check}}
        .dump();
}

namespace {

// Tests the type before reading, and sets *out even when the value is then out of range, so
// callers use it only after true.
bool intIn(const json& j, int64_t lo, int64_t hi, int64_t* out) {
    if (!j.is_number_integer()) return false;
    *out = j.get<int64_t>();
    return *out >= lo && *out <= hi;
}

}  // namespace

bool readWitnessPoint(const std::string& body, WitnessPoint* out) {
    json j = json::parse(body, nullptr, false);
    if (!j.is_object()) return false;
    // Filled on the side and copied at the end, so *out is untouched when the body is refused.
    WitnessPoint p;
    int64_t v;
    if (!j.contains("point") || !intIn(j["point"], 1, ReplayMaxFrames / ReplayCheckFrames + 1, &v)) return false;
    p.point = (int32_t)v;
    if (!j.contains("frame") || !intIn(j["frame"], 0, ReplayMaxFrames, &v)) return false;
    p.frame = (int32_t)v;
    if (!j.contains("check") || !intIn(j["check"], 0, UINT32_MAX, &v)) return false;
    p.check = (uint32_t)v;
    if (!j.contains("end") || !j["end"].is_boolean()) return false;
    p.end = j["end"].get<bool>();
    // A missing field becomes null here and fails the array test below.
    const json& events = j.contains("events") ? j["events"] : json();
    const json& ticks = j.contains("ticks") ? j["ticks"] : json();
    if (!events.is_array() || !ticks.is_array()) return false;
    int32_t last = 0;
    for (const json& e : events) {
        int64_t f, polls, code;
        // Each frame's lower bound is the one before it: with the point at frame 300, events at
        // 10, 10, 12 pass, while 12, 10 or 301 fail.
        if (!e.is_array() || e.size() != 3 || !intIn(e[0], last, p.frame, &f) || !intIn(e[1], 0, INT32_MAX, &polls) ||
            !intIn(e[2], 0, 255, &code))
            return false;
        last = (int32_t)f;
        p.events.push_back(ReplayEvent{(int32_t)f, (int32_t)polls, (uint8_t)code});
    }
    last = 0;
    for (const json& t : ticks) {
        int64_t f, count;
        if (!t.is_array() || t.size() != 2 || !intIn(t[0], last, p.frame, &f) || !intIn(t[1], 1, INT32_MAX, &count))
            return false;
        last = (int32_t)f;
        p.ticks.push_back(ReplayTick{(int32_t)f, (int32_t)count});
    }
    *out = p;
    return true;
}

std::vector<std::string> replayWitnessBodies(const Replay& r) {
    std::vector<std::string> out;
    // Both cursors only move forward, so no event or tick is sent twice. The last point takes
    // whatever is left; a recording without checks gives no bodies.
    size_t e = 0, t = 0;
    for (size_t i = 0; i < r.checks.size(); ++i) {
        WitnessPoint p;
        p.point = (int32_t)i + 1;
        p.end = i + 1 == r.checks.size();
        // An event on this very frame waits for the next point, but a tick on it belongs to this
        // one.
        p.frame = p.end ? r.header.frames : p.point * ReplayCheckFrames;
        p.check = r.checks[i];
        // A frame's buttons are read after its check value is taken.
        while (e < r.events.size() && (p.end || r.events[e].frame < p.frame)) p.events.push_back(r.events[e++]);
        while (t < r.ticks.size() && (p.end || r.ticks[t].frame <= p.frame)) p.ticks.push_back(r.ticks[t++]);
        out.push_back(witnessPointBody(p));
    }
    return out;
}
