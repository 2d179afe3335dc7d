// Requests to a server and the events it pushes, without ever waiting. The
// game starts a request and asks each frame whether its answer came; the
// frame wait moves every transfer on (netPump). On a desktop libcurl's multi
// interface does the work, in a browser fetch; both behave alike
// (tests/online/net_cases.json holds them to one table). The game sees
// requests, answers and events, never a socket.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// 0 is never a handle.
typedef int32_t NetHandle;

struct NetRequest {
    std::string method = "GET";
    std::string url;
    std::string body;
    std::string contentType;    // empty: none sent
    std::string authorization;  // the whole header value; empty: none sent
    int32_t timeoutMs = 10000;  // the whole request, connecting included
};

enum NetState : int32_t { NetWaiting = 0, NetAnswered = 1, NetFailed = 2 };

struct NetAnswer {
    NetState state = NetWaiting;
    int32_t status = 0;       // the HTTP status, when answered; a refusal's reason is
                              // the body's {"error": ...}
    std::string body;         // the answer's body; one over 1 MB fails ("answer too large")
    std::string error;        // failed: why, in a few words ("connection refused")
    int32_t retryAfter = 0;   // seconds, from a Retry-After (a 429, a 503)
};

// Starts a request; the answer is fetched with netTake.
NetHandle netStart(const NetRequest& request);
// Waiting: a NetAnswer with state NetWaiting. Once answered or failed the
// answer is handed out once and the handle is forgotten.
NetAnswer netTake(NetHandle request);
// Drops a request whose answer nobody wants any more.
void netCancel(NetHandle request);

// A stream of Server-Sent Events. It connects, and after a drop connects
// again by itself (a second apart) with Last-Event-ID, so no event is missed
// while it stays open. Every event type is handed out, known or not; a
// refusal's reason (its body's {"error": ...}) is why it is not connected.
// lastEventId: the last event already seen (0: none).
NetHandle netOpenStream(const std::string& url, int64_t lastEventId);
struct NetEvent {
    int64_t id = 0;     // the event's id line; 0 when it had none
    std::string type;   // its event line; "message" when it had none
    std::string data;   // its data lines joined with "\n"
};
// The stream's next event, in order; false when none is waiting.
bool netNextEvent(NetHandle stream, NetEvent* event);
// Connected now; when not, *error says why (may be null).
bool netStreamConnected(NetHandle stream, std::string* error);
void netCloseStream(NetHandle stream);

// Moves every transfer on without blocking; the frame wait calls it, and so
// may a loop that waits for nothing else.
void netPump();
// Requests and streams open (for the tests: all is quiet again).
int netOpenCount();

// The server this game is served by: the page's own address in a browser,
// empty on a desktop.
std::string netPageOrigin();

// Looks for troka-servers on this machine and the local network (a question
// broadcast on the server's port, answered by each server). Answers arrive
// for about a second after it starts; netFoundServer hands out each server's
// address ("http://192.168.1.20:8470") once. Nothing on the web.
void netFindServers();
bool netFoundServer(std::string* url);
// Ask this machine only, never the network (the tests set it).
extern bool netFindThisMachineOnly;
// The port a server listens on unless told otherwise, and the one the
// question is broadcast to.
constexpr int DefaultServerPort = 8470;

}  // namespace platform
