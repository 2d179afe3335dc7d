/*
 * Turns a GameEvent into its wire JSON and back, and reads the whole answer for one game. Both
 * directions switch on eventKind of the type text, so a field added to one switch needs its twin
 * in the other. Reading goes through small helpers that report a missing or mistyped field without
 * throwing. parseGameInfo hands its history entries to parseEventJson, the reader parseEvent also
 * uses for a single message. A reader returns false at the first required field it cannot take,
 * and its output may then be partly filled.
 */
#include "protocol/events.h"

#include <nlohmann/json.hpp>

using json = nlohmann::json;

namespace {

// Writes *out only when it returns true, so a caller may ignore the result for an optional field
// and keep the default. A number written as 2.0 is a float to the JSON library and does not count.
bool intField(const json& j, const char* key, int64_t* out) {
    auto it = j.find(key);
    if (it == j.end() || !it->is_number_integer()) return false;
    *out = it->get<int64_t>();
    return true;
}

bool intField(const json& j, const char* key, int* out) {
    int64_t v;
    if (!intField(j, key, &v)) return false;
    *out = (int)v;
    return true;
}

// A missing field and one of another type both give the empty string; a caller that needs the text
// tests for empty.
std::string stringField(const json& j, const char* key) {
    auto it = j.find(key);
    return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

bool boolField(const json& j, const char* key) {
    auto it = j.find(key);
    return it != j.end() && it->is_boolean() && it->get<bool>();
}

}  // namespace

// The count doubles as the answer for an unknown name, which gives both switches below a case for
// it.
EventKind eventKind(const std::string& type) {
    for (int k = 0; k < EventKindCount; ++k)
        if (type == EventKindNames[k]) return (EventKind)k;
    return EventKindCount;
}

json eventJson(const GameEvent& e) {
    // An unknown kind is written with these two fields alone.
    json j{{"n", e.n}, {"type", e.type}};
    switch (eventKind(e.type)) {
        case EventJoin: j.update(json{{"seat", e.seat}, {"name", e.name}}); break;
        case EventStart:
            j.update(json{{"seed", e.seed}, {"players", e.players}, {"turns", e.turns}, {"first", e.first},
                          {"turnSeconds", e.turnSeconds}, {"check", e.check}});
            break;
        case EventShot:
        case EventTimeout:
            j.update(json{{"seat", e.seat}, {"side", e.side}, {"position", e.position}, {"shot", e.shot},
                          {"check", e.check}, {"reached", e.reached}, {"scoreChange", e.scoreChange}});
            // Left out when false; boolField reads a missing field as false, so the round trip
            // agrees.
            if (e.computer) j["computer"] = true;
            break;
        case EventReplaced: j.update(json{{"seat", e.seat}, {"skill", e.skill}}); break;
        case EventEnd:
            // A tie's winner 0 goes out as null. On reading, intField refuses null and leaves the
            // 0 in place.
            j.update(json{{"scores", e.scores}, {"winner", e.winner ? json(e.winner) : json(nullptr)}});
            if (!e.ratings.empty()) {
                json& r = j["ratings"] = json::array();
                for (const RatingChange& c : e.ratings)
                    r.push_back({{"seat", c.seat},
                                 {"name", c.name},
                                 {"before", c.before},
                                 {"after", c.after},
                                 {"provisional", c.provisional}});
            }
            break;
        case EventRematch:
            // The code wins over the seat: once the new game exists, the seat is not sent.
            if (!e.code.empty()) j["code"] = e.code;
            else j["seat"] = e.seat;
            break;
        case EventKindCount: break;
    }
    return j;
}

bool parseEventJson(const json& j, GameEvent* e) {
    // Also catches text that was no JSON: parseEvent parses without exceptions, and the discarded
    // value that comes back is no object.
    if (!j.is_object()) return false;
    *e = GameEvent{};
    e->type = stringField(j, "type");
    if (!intField(j, "n", &e->n) || e->n < 1 || e->type.empty()) return false;
    int64_t check;
    switch (eventKind(e->type)) {
        case EventJoin:
            e->name = stringField(j, "name");
            return intField(j, "seat", &e->seat);
        case EventStart: {
            int64_t seed;
            if (!intField(j, "seed", &seed) || !intField(j, "players", &e->players) ||
                !intField(j, "turns", &e->turns) || !intField(j, "check", &check))
                return false;
            e->seed = (uint64_t)seed;
            // Read as 64 bits first because a check value such as 4000000000 does not fit an int.
            e->check = (uint32_t)check;
            // The results of these two are ignored on purpose: an event without the fields still
            // parses and keeps 0.
            intField(j, "first", &e->first);
            intField(j, "turnSeconds", &e->turnSeconds);
            return e->players >= 2 && e->players <= 6;
        }
        case EventShot:
        case EventTimeout:
            if (!intField(j, "seat", &e->seat) || !intField(j, "side", &e->side) ||
                !intField(j, "position", &e->position) || !intField(j, "shot", &e->shot) ||
                !intField(j, "check", &check))
                return false;
            e->check = (uint32_t)check;
            e->computer = boolField(j, "computer");
            e->reached = boolField(j, "reached");
            intField(j, "scoreChange", &e->scoreChange);
            return e->side >= 0 && e->side <= 3 && e->position >= 1 && e->position <= 10;
        case EventReplaced:
            e->skill = stringField(j, "skill");
            return intField(j, "seat", &e->seat);
        case EventEnd: {
            auto scores = j.find("scores");
            if (scores == j.end() || !scores->is_array()) return false;
            for (const json& s : *scores) {
                if (!s.is_number_integer()) return false;
                e->scores.push_back(s.get<int32_t>());
            }
            intField(j, "winner", &e->winner);
            auto ratings = j.find("ratings");
            // No ratings field means an unrated game, while one that is not an array fails the
            // event.
            if (ratings == j.end()) return true;
            if (!ratings->is_array()) return false;
            for (const json& r : *ratings) {
                RatingChange c;
                if (!r.is_object() || !intField(r, "seat", &c.seat) || !intField(r, "before", &c.before) ||
                    !intField(r, "after", &c.after))
                    return false;
                c.name = stringField(r, "name");
                c.provisional = boolField(r, "provisional");
                e->ratings.push_back(c);
            }
            return true;
        }
        case EventRematch:
            e->code = stringField(j, "code");
            // Mirrors the writer: a code is enough, and without one a seat from 1 to 6 is
            // required.
            return !e->code.empty() || (intField(j, "seat", &e->seat) && e->seat >= 1 && e->seat <= 6);
        case EventKindCount:
            break;
    }
    // A kind this side does not know: kept in order, shown as nothing.
    return true;
}

bool parseEvent(const std::string& text, GameEvent* e) {
    return parseEventJson(json::parse(text, nullptr, false), e);
}

bool parseGameInfo(const std::string& text, GameInfo* g) {
    json j = json::parse(text, nullptr, false);
    if (j.is_discarded() || !j.is_object()) return false;
    *g = GameInfo{};
    g->code = stringField(j, "code");
    g->status = stringField(j, "status");
    if (!intField(j, "players", &g->players) || !intField(j, "turns", &g->turns) ||
        !intField(j, "turnSeconds", &g->turnSeconds) || g->players < 2 || g->players > 6)
        return false;
    if (g->status != "waiting" && g->status != "running" && g->status != "ended") return false;
    auto seats = j.find("seats"), history = j.find("history");
    if (seats == j.end() || !seats->is_array() || history == j.end() || !history->is_array()) return false;
    for (const json& s : *seats) {
        int seat = 0;
        // The bound also guards the index below: players is at most 6 by now and names has 7
        // places. Seats not listed stay free.
        if (!s.is_object() || !intField(s, "seat", &seat) || seat < 1 || seat > g->players) return false;
        g->names[seat] = stringField(s, "name");
        g->computer[seat] = boolField(s, "computer");
    }
    for (const json& h : *history) {
        GameEvent e;
        if (!parseEventJson(h, &e)) return false;
        // Event numbers must rise strictly: 1, 2, 4 passes, and 1, 2, 2 fails the whole answer.
        if (!g->history.empty() && e.n <= g->history.back().n) return false;
        g->history.push_back(e);
    }
    g->rated = boolField(j, "rated");
    // Unlike the fields above, a missing or odd current does not fail the answer; 0 stands for not
    // told.
    if (!intField(j, "current", &g->current) || g->current < 1 || g->current > 6) g->current = 0;
    return true;
}
