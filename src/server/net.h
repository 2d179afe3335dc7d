// The network side: Beast over one Asio thread, verifying on a worker, the
// turn clocks, event streams and, on PostgreSQL, other servers' events.
#pragma once

#include <string>

#include "server/app.h"

// What one address, and everyone together, may hold of the server at once.
struct NetLimits {
    int verifyQueue = 32;  // submissions waiting or being verified
    int connectionsPerAddress = 64;
    // A connection over its address's cap is held this long, unread, before
    // it is closed (0: closed at once); see net.cpp's Server::parked.
    int overCapHoldSeconds = 10;
    // A refusal (400, 401, 413, 429, 503) is answered this late (0: at once):
    // a client sending only what is refused gets far fewer through a second.
    int refusalHoldMs = 1000;
    int streamsPerAddress = 8;
    int streams = 20000;
    int streamLifetimeSeconds = 3600;  // then the client reconnects with Last-Event-ID
    std::string trustProxy;            // X-Forwarded-For is believed from this address alone
};

// Runs until SIGINT or SIGTERM; false with `error` when it cannot listen.
bool serve(App& app, const std::string& listen, const NetLimits& limits, std::string& error);
