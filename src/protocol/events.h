// An online game's events and the game's answer (GET /api/games/CODE) as they
// go over the wire: the server writes them with eventJson, the game reads
// them with parseEvent and parseGameInfo. One struct for both sides, so a
// field one side drops or renames stops the other compiling.
//
// The fields below the line are the server's extras the game does not need
// to rebuild a game.
#pragma once

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

enum EventKind : int32_t {
    EventJoin,
    EventStart,
    EventShot,
    EventTimeout,
    EventReplaced,
    EventEnd,
    EventRematch,
    EventKindCount
};
// The wire's names, by EventKind; a browser's stream asks for exactly these.
constexpr const char* EventKindNames[EventKindCount] = {"join",     "start", "shot",   "timeout",
                                                        "replaced", "end",   "rematch"};
// EventKindCount for a name this side does not know.
EventKind eventKind(const std::string& type);

// A rated game's end: one seat's rating before and after it, rounded.
struct RatingChange {
    int seat = 0;
    std::string name;
    int before = 0, after = 0;
    bool provisional = false;

    bool operator==(const RatingChange&) const = default;
};

struct GameEvent {
    int64_t n = 0;
    std::string type;                  // an EventKindNames entry, or a kind kept but not read
    int seat = 0;                      // join, shot, timeout, replaced
    std::string name;                  // join
    uint64_t seed = 0;                 // start
    int players = 0, turns = 0;        // start
    int side = 0, position = 0;        // shot, timeout
    int64_t shot = -1;                 // shot, timeout: shots fired before it
    uint32_t check = 0;                // start, shot, timeout
    bool computer = false;             // shot, timeout
    std::vector<int32_t> scores;       // end, seat 1 first
    // ----
    int first = 0, turnSeconds = 0;    // start
    bool reached = false;              // shot, timeout
    int scoreChange = 0;               // shot, timeout
    int winner = 0;                    // end; 0 on a tie (null on the wire)
    std::string skill;                 // replaced: who took the seat
    std::vector<RatingChange> ratings; // end of a rated game, by seat
    std::string code;                  // rematch: the new game, once it exists (else seat asked)

    bool operator==(const GameEvent&) const = default;
};

// The event as the server stores and sends it.
nlohmann::json eventJson(const GameEvent& e);
// False when the text is not an event as the protocol has it; a kind this
// side does not know parses (kept in order, shown as nothing).
bool parseEvent(const std::string& text, GameEvent* e);
bool parseEventJson(const nlohmann::json& j, GameEvent* e);

struct GameInfo {
    std::string code;
    std::string status;  // waiting, running, ended
    int players = 0, turns = 0, turnSeconds = 0;
    std::string names[7];  // by seat 1..6; empty: free
    bool computer[7] = {};
    int current = 0;  // the seat to play, when the server says
    bool rated = false;
    std::vector<GameEvent> history;
};
// GET /api/games/CODE; false when any part of it is not as the protocol says.
bool parseGameInfo(const std::string& text, GameInfo* g);
