// A real troka-server process on a real database, and a small HTTP client
// over Beast to talk to it.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

using json = nlohmann::json;

struct Response {
    int status = 0;  // 0: no answer at all
    std::string body;
    std::string retryAfter;
    std::string location;
    std::string type;
    json js() const { return json::parse(body, nullptr, false); }
};

struct Account {
    int64_t id = 0;
    std::string secret;
    std::string auth() const { return "Bearer " + std::to_string(id) + ":" + secret; }
};

// A new player by that name (201 expected), with its secret.
Account newPlayer(int port, const std::string& name);

Response call(int port, const std::string& method, const std::string& target, const std::string& body = "",
              const std::string& auth = "", const std::vector<std::pair<std::string, std::string>>& extra = {});

// Raw bytes out, whatever comes back (for requests Beast would not write).
std::string rawExchange(int port, const std::string& bytes);

struct ServerProcess {
    int pid = 0;
    int port = 0;
    std::string db;
    std::vector<std::string> extra;
    bool start();  // waits until it answers
    void kill9();
    void stop();
    ~ServerProcess() { stop(); }
};

// Server-Sent Events read as they come.
struct EventStream {
    int fd = -1;
    std::string text;
    bool open(int port, const std::string& target, const std::string& lastEventId = "");
    // Waits (up to `seconds`) for an event whose data has "type":type, after
    // the ones already taken; returns its JSON or null.
    json next(const std::string& type, double seconds = 20);
    size_t taken = 0;
    ~EventStream();
};

// A finished game's check points as the game sends them while it is played
// (events before each point's frame, ticks up to it, the end last), as bodies
// of POST /api/daily/progress.
std::vector<std::string> dailyPoints(const std::string& replayBytes);
// Sends them all; true when the server took every one.
bool sendDailyPoints(int port, const std::string& auth, const std::string& replayBytes);

#ifdef TROKA_SOURCE_DIR
// The golden replays' folder.
inline const std::string Replays = std::string(TROKA_SOURCE_DIR) + "/tests/replays/";
#endif

int freePort();
std::string readFile(const std::string& path);
std::string tempDir();
// A fresh database for one test: SQLite in a temporary folder, or a new
// PostgreSQL database when `postgres` (TROKA_TEST_PG names the server).
std::string freshDatabase(bool postgres);
