// The API as plain functions over a request: who asks, what they may do, what
// the storage says. No sockets here, so the fuzzer and the tests drive it as is.
#pragma once

#include <string>
#include <vector>

#include "server/context.h"

size_t bodyLimit(const std::string& method, const std::string& target);

// 0 when the Authorization header names a player with that secret, else the
// status to refuse with: what a large body is read after.
int checkSecret(App& app, const std::string& authorization, std::string& why);
// Migrations and the server secret.
bool appOpen(App& app, const std::string& dbUrl, bool sqliteFullSync, std::string& error);
Reply route(App& app, const Request& request);
// Plays every turn whose time ran out.
void runClocks(App& app);
bool banPlayer(App& app, const std::string& name);

// Another server stored an entry or banned a player.
void dropBoards(App& app);
// The word other servers on the same PostgreSQL get when the boards changed.
constexpr const char* BoardsChanged = "boards";
