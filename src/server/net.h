// The network side: Beast over one Asio thread, verifying on a worker, the
// turn clocks, event streams and, on PostgreSQL, other servers' events.
#pragma once

#include <string>

#include "server/app.h"

// Runs until SIGINT or SIGTERM; false with `error` when it cannot listen.
bool serve(App& app, const std::string& listen, std::string& error);
