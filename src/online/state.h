// The game's side of troka-server: which server, who the player is there, and
// calls to it. A call is started, and the page that made it asks each frame
// whether it is over (the frame wait moves it on), or waits with waitForCall.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/net.h"
#include "ui/pagekit.h"

// online.cfg, beside the save: the server chosen on the Online page, and the
// player's name, id and secret there. Losing it loses the online name only.
struct OnlineConfig {
    std::string server;
    // The server the name below belongs to: a name is only good there.
    std::string accountServer;
    int64_t playerId = 0;
    std::string name;
    std::string secret;
    // Per online game (its code), the last event the player has seen, so
    // the game opens by showing what happened since.
    std::vector<std::pair<std::string, int64_t>> seen;
};

struct OnlineState {
    // The server in force, without a trailing "/"; empty: none is set.
    std::string server;
    // Where it came from: "--server", "TROKA_SERVER", "online.cfg", "page".
    std::string serverFrom;
    OnlineConfig config;
};
extern OnlineState online;

// --server, kept by the command line for start-up.
extern const char* onlineServerOption;
// Start-up, once the save's place is known: reads online.cfg (a damaged line
// costs one stderr line, never the save), then takes the server from
// --server, else TROKA_SERVER, else the file, else the page's own address.
void startOnline(const char* serverOption, const char* serverEnv);
// online.cfg written as the save is (temporary, sync, rename), mode 0600.
// False when it could not be (the reason on stderr once).
bool writeOnlineConfig();
// The player has a name on the server in force.
bool onlineSignedIn();
// The gate of the pages that need a name: null when the player has one, else
// the line that says what is missing (a server, or a name).
const char* onlineGateLine();
// Keeps a new name given by the server in force (and writes the file).
void keepOnlineAccount(int64_t id, const std::string& name, const std::string& secret);
// Where online.cfg lives; empty when there is nowhere to save.
std::string onlineConfigPath();
// The last event seen of a game, and noting a later one (written at once).
int64_t onlineSeen(const std::string& code);
void noteOnlineSeen(const std::string& code, int64_t event);

enum CallStatus : int32_t {
    CallIdle = 0,
    CallWaiting,
    CallOk,       // a 2xx answer
    CallRefused,  // the server answered with an error; line is its reason
    CallFailed    // no answer, or one that is not what the protocol says
};

// One request and what came of it.
struct OnlineCall {
    platform::NetHandle handle = 0;
    CallStatus status = CallIdle;
    int32_t httpStatus = 0;
    std::string body;  // the answer as it came (JSON, or a replay's bytes)
    // For the page, one line: the server's reason for refusing, "The server
    // at ... does not answer", "The server's answer was not understood".
    std::string line;
};

// Starts a call to the server in force: path from "/api/..."; signed adds the
// player's id and secret. A call still waiting is dropped first. With no
// server set it fails at once with the line that says how to set one.
void callStart(OnlineCall& call, const char* method, const std::string& path, const std::string& body = "",
               const char* contentType = "application/json", bool signedCall = false);
// Moves the call on; true once it is over (status says how).
bool callOver(OnlineCall& call);
void callDrop(OnlineCall& call);
// Marks a call whose answer came but did not hold what the protocol says:
// CallFailed, the line, and the same line on stderr.
void callNotUnderstood(OnlineCall& call, const char* what);

// The line the Online page shows when no server is set.
extern const char* const NoServerLine;
// The line of a page that needs a name the player has not chosen yet.
extern const char* const NoNameLine;

// Frames drawn with draw while the call waits. B (any back button) drops the
// call and stops waiting: false.
bool waitForCall(PageReader& reader, OnlineCall& call, const std::function<void()>& draw);

// "http://host:port" shows as "host:port": the lines are short.
std::string shortServer(const std::string& url);

// The player's rating as the Online page's foot shows it ("1523", "1523?"
// while provisional); empty until a server said.
struct OwnRating {
    std::string name, server;  // whose it is
    int rating = 0;
    bool provisional = false;
    bool known = false;
};
extern OwnRating ownRating;
// "1523?" for the player signed in now, or empty.
std::string ownRatingText();
// A rated game's end said what the player's rating is now.
void noteOwnRating(const std::string& name, int rating, bool provisional);
