// What every handler works with: the request, its reply, the server's
// state, and the small helpers all of them share. Below the handlers, so
// they can call each other's modules without going through the routes.
#pragma once

#include <climits>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <unordered_map>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "server/db.h"
#include "server/playnow.h"
#include "server/verify.h"
#include "server/witness.h"

struct Request {
    std::string method;
    std::string target;  // path and query
    std::string body;
    std::string authorization;
    std::string lastEventId;
    std::string peer;  // the address, for the rate limits
};

struct Reply;
struct App;
using VerifyDone = std::function<Reply(App&, const VerifyResult&)>;

struct Reply {
    int status = 200;
    std::string body;
    std::string type = "application/json";
    std::string file;  // a static file sent from disk instead of body
    std::vector<std::pair<std::string, std::string>> headers;
    // A stream of a game's events from event `after` on.
    bool stream = false;
    int64_t gameId = 0;
    int64_t after = 0;
    // A replay to verify away from the network thread, then finish().
    bool verify = false;
    std::string replay;
    VerifyDone finish;
    int64_t player = 0;  // whose submission it is
};

struct Bucket {
    double tokens;
    int64_t lastMs;
};

// A request for a game code nobody holds takes this many from the address's bucket.
constexpr double UnknownCodeCost = 10;

struct Limits {
    double addressPerSecond = 50, addressBurst = 100;
    double playerPerSecond = 5, playerBurst = 20;
};

struct App {
    Db db;
    std::string site;  // static files of the web build; empty: none
    VerifyConfig verifier;
    Limits limits;
    std::string secret;  // the server's own, for the daily seeds
    std::map<std::string, Bucket> addressBuckets;
    std::map<int64_t, Bucket> playerBuckets;
    int64_t addressSweepMs = 0, playerSweepMs = 0;
    // The signed-out daily board's entries by day, as sent. A day's board
    // changes only when an entry lands or a player is banned; another
    // connection's commit (the ban command, another server) drops them all.
    std::map<std::string, std::string> dailyBoards;
    int64_t dailyBoardsVersion = -1;
    int64_t dailyBoardsCheckedMs = INT64_MIN;  // steady clock
    // Secrets that checked out, by player id (the stored hash and the name):
    // a shot needs no round trip to sign in. Dropped with the boards, on a
    // ban here, another server's (its notice) or another process's (SQLite's
    // data_version).
    struct SignedIn {
        std::string hash, name;
    };
    std::unordered_map<int64_t, SignedIn> signedIn;
    // A game's new events are stored up to `last`: the network side tells its streams.
    std::function<void(int64_t gameId, int64_t last)> published;
    int64_t (*clockMs)() = nullptr;  // wall clock; the tests' fuzzer may hold it still
    WitnessTiming dailyTiming;  // the ranked daily's check points
    // Play Now's waiting players: this server's own, in memory.
    PlayNowQueue playNow;
    PlayNowRules playNowRules;
};

constexpr size_t ReplayBodyLimit = 256 * 1024;
constexpr size_t BodyLimit = 4 * 1024;
// Who asks: id 0 when signed out.
struct Player {
    int64_t id = 0;
    std::string name;
};

// A JSON answer (text that is not UTF-8 is mended, never fatal), and a
// refusal with its reason.
Reply answer(int status, const nlohmann::json& body);
Reply refuse(int status, const std::string& reason);
// A 200 whose body is already JSON text.
Reply okText(const std::string& body);
// Never throws: a string that is not UTF-8 is mended, not fatal.
std::string jsonText(const nlohmann::json& j);
int64_t wallClockMs();
// The server's wall clock; the tests' fuzzer may hold it still.
int64_t nowMs(App& app);
bool randomBytes(uint8_t* out, size_t n);
// A field of a request's JSON, when it is there with that type.
bool getInt(const nlohmann::json& j, const char* key, int64_t& out);
bool getString(const nlohmann::json& j, const char* key, std::string& out);
// A decimal id of at most 18 digits.
bool parseId(const std::string& s, int64_t& out);
