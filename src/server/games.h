// Online games: made, joined, played shot by shot, timed out, watched. The
// rules are the core's; this keeps each game's state and events stored and
// lets only its seats move it.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "server/context.h"

Reply createGame(App& app, const Player& who, const nlohmann::json& body);
Reply joinGame(App& app, const Player& who, const std::string& code);
Reply playShot(App& app, const Player& who, const std::string& code, const nlohmann::json& body);
Reply showGame(App& app, const std::string& code);
Reply myGames(App& app, const Player& who);
// A stream of the game's events after `after` (empty: from the start).
Reply gameStream(App& app, const std::string& code, const std::string& after);
// The stored events of a game after `after`, as (number, type, JSON).
struct StoredEvent {
    int64_t n;
    std::string type;
    std::string body;
};
std::vector<StoredEvent> eventsAfter(App& app, int64_t gameId, int64_t after);
// Plays the turn of a game whose time ran out.
void timeOut(App& app, const std::string& code);
// A running game of these players, seat 1 first, dealt by the server (a
// paired game, a rematch); inside the caller's transaction. Its code, or
// empty when the storage failed.
std::string openGame(App& app, const std::vector<int64_t>& players, int turns, int turnSeconds, bool rated);
