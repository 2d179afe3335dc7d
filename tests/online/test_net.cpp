// The game's transfers against a real troka-server and a few misbehaving
// peers of our own: requests, the event stream across a killed server, the
// table of cases the browser's layer is held to as well, the LAN question.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <set>
#include <thread>

#include "client.h"
#include "platform/net.h"

using namespace platform;

namespace {

void nap() { std::this_thread::sleep_for(std::chrono::milliseconds(5)); }

// Pumps until the answer comes; a hung transfer still ends the loop.
NetAnswer await(NetHandle h, int polls = 4000) {
    // 4000 rounds of at least 5 ms make 20 seconds, longer than the 10 seconds request() allows by
    // default, so a slow transfer reports its own timeout first. Giving up cancels the handle;
    // left open it would still be in netOpenCount() at the end of a test.
    for (int i = 0; i < polls; ++i) {
        netPump();
        NetAnswer a = netTake(h);
        if (a.state != NetWaiting) return a;
        nap();
    }
    netCancel(h);
    return NetAnswer{};
}

NetAnswer request(int port, const std::string& method, const std::string& target, const std::string& body = "",
                  const std::string& auth = "", int timeoutMs = 10000) {
    NetRequest r;
    r.method = method;
    r.url = "http://127.0.0.1:" + std::to_string(port) + target;
    r.body = body;
    if (!body.empty()) r.contentType = "application/json";
    r.authorization = auth;
    r.timeoutMs = timeoutMs;
    return await(netStart(r));
}

std::string errorOf(const NetAnswer& a) {
    // With exceptions turned off, a body that is not JSON parses to a discarded value, which is no
    // object, so the reason comes out empty instead of throwing.
    json j = json::parse(a.body, nullptr, false);
    return j.is_object() && j.contains("error") && j["error"].is_string() ? j["error"].get<std::string>() : "";
}

Account newPlayerByNet(int port, const std::string& name) {
    Account a;
    json j = json::parse(request(port, "POST", "/api/players", json{{"name", name}}.dump()).body, nullptr, false);
    if (j.is_object() && j.contains("id")) a.id = j["id"].get<int64_t>(), a.secret = j["secret"].get<std::string>();
    return a;
}

// A server set up on a fresh database but not yet running: the test calls server.start() itself
// and asserts on it. Both rate options default to 0 so that quick runs of requests are not
// refused.
struct Started {
    ServerProcess server;
    explicit Started(std::vector<std::string> extra = {"--rate-address", "0", "--rate-player", "0"}) {
        server.db = freshDatabase(false);
        server.extra = std::move(extra);
    }
};

// A peer that takes connections and answers each with the next of its
// replies, a few bytes at a time, then hangs up; what each connection asked
// is kept. No replies: connections are accepted (by the kernel) and never
// answered.
struct Peer {
    int fd = -1;
    int port = 0;
    std::thread thread;
    std::vector<std::string> asked;
    std::atomic<int> served{0};
    // Binding to port 0 lets the kernel pick a free one, which getsockname reads back. Listening
    // starts before the thread does, so a client may connect as soon as this returns; it waits in
    // the queue until accept.
    bool start(std::vector<std::string> replies) {
        fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (bind(fd, (sockaddr*)&a, sizeof a) != 0 || listen(fd, 4) != 0) return false;
        getsockname(fd, (sockaddr*)&a, &len);
        port = ntohs(a.sin_port);
        if (!replies.empty())
            thread = std::thread([this, replies] {
                for (const std::string& reply : replies) {
                    int c = accept(fd, nullptr, nullptr);
                    if (c < 0) return;
                    std::string request;
                    char buf[1024];
                    while (request.find("\r\n\r\n") == std::string::npos) {
                        ssize_t n = read(c, buf, sizeof buf);
                        if (n <= 0) break;
                        request.append(buf, (size_t)n);
                    }
                    asked.push_back(request);
                    // Small pieces make the client join up lines that arrive split. The 37 bytes
                    // of the SSH reply below go out as five sends of 7 and one of 2. MSG_NOSIGNAL
                    // keeps a client that hung up from killing the test with SIGPIPE.
                    for (size_t at = 0; at < reply.size(); at += 7) {
                        (void)!send(c, reply.data() + at, std::min<size_t>(7, reply.size() - at), MSG_NOSIGNAL);
                        std::this_thread::sleep_for(std::chrono::milliseconds(1));
                    }
                    close(c);
                    ++served;
                }
            });
        return true;
    }
    ~Peer() {
        // shutdown wakes a thread still blocked in accept, which then gets an error and returns;
        // without it the join below could wait for ever. The thread uses this object, so it has to
        // end before the members go.
        if (fd >= 0) shutdown(fd, SHUT_RDWR), close(fd);
        if (thread.joinable()) thread.join();
    }
};

TEST(NetRequests, AnswersAndRefusalsComeBackWithStatusBodyAndTheServersReason) {
    Started s;
    ASSERT_TRUE(s.server.start());
    int port = s.server.port;
    Account ann = newPlayerByNet(port, "Ann");
    ASSERT_NE(ann.id, 0);
    struct Case {
        const char* what;
        std::string method, target, body, auth;
        int status;
        std::string error;  // the server's reason, when refused
    } cases[] = {
        {"a plain read", "GET", "/api/daily", "", "", 200, ""},  // {date, rulesVersion, mode}
        {"a write with a JSON body", "POST", "/api/players", json{{"name", "Bob"}}.dump(), "", 201, ""},
        {"a name taken", "POST", "/api/players", json{{"name", "ann"}}.dump(), "", 409, "that name is taken"},
        {"a write signed in", "POST", "/api/games", json{{"players", 2}, {"turns", 4}, {"turnSeconds", 600}}.dump(),
         ann.auth(), 201, ""},
        {"a wrong secret", "POST", "/api/daily/start", "", "Bearer " + std::to_string(ann.id) + ":00", 401,
         "unknown player or wrong secret"},
        {"no such page", "GET", "/api/nothing", "", "", 404, ""},
        {"a body past the replay limit", "POST", "/api/daily/submit", std::string(300 * 1024, 'x'), ann.auth(), 413,
         "the body is too large"},
    };
    // The rows run in order on one server and lean on what came before: "ann" is refused because
    // Ann registered above, which also shows that names are compared without regard to case. The
    // last row sends 300 * 1024 = 307200 bytes.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NetAnswer a = request(port, c.method, c.target, c.body, c.auth);
        ASSERT_EQ(a.state, NetAnswered) << a.error;
        EXPECT_EQ(a.status, c.status) << a.body;
        json j = json::parse(a.body, nullptr, false);
        EXPECT_TRUE(j.is_object()) << a.body;
        if (c.status >= 400 && !c.error.empty()) {
            EXPECT_EQ(errorOf(a), c.error);
        }
        if (c.status == 201 && c.target == "/api/players") {
            EXPECT_TRUE(j["secret"].is_string());
        }
    }
    EXPECT_EQ(netOpenCount(), 0);
}

TEST(NetRequests, TooManyIsRefusedWithRetryAfter) {
    Started s({"--rate-address", "1", "--rate-player", "0"});
    ASSERT_TRUE(s.server.start());
    NetAnswer refused;
    // Which request is the first to be refused depends on timing, so up to 20 are sent and the
    // loop stops at the first 429. Should none be refused, the assertion below fails on the last
    // status.
    for (int i = 0; i < 20 && refused.status != 429; ++i) refused = request(s.server.port, "GET", "/api/daily");
    ASSERT_EQ(refused.status, 429);
    EXPECT_GT(refused.retryAfter, 0);
}

TEST(NetRequests, PeersThatFailSayWhyInAFewWords) {
    Peer silent, garbage;
    ASSERT_TRUE(silent.start({}));
    ASSERT_TRUE(garbage.start({"SSH-2.0-nothing like a web server\r\n\r\n"}));
    int closed = freePort();
    struct Case {
        const char* what;
        std::string url;
        int timeoutMs;
        std::string error;
    } cases[] = {
        {"nobody listening", "http://127.0.0.1:" + std::to_string(closed) + "/api/daily", 5000, "connection refused"},
        {"a peer that never answers", "http://127.0.0.1:" + std::to_string(silent.port) + "/api/daily", 300, "timed out"},
        {"a peer that answers garbage", "http://127.0.0.1:" + std::to_string(garbage.port) + "/api/daily", 5000, "not HTTP"},
        {"a name that cannot exist", "http://no-such-host.invalid/api/daily", 5000, "no such host"},
        {"not a web address", "ftp://127.0.0.1/", 5000, "bad address"},
    };
    // Only the silent peer is meant to run into its limit, hence its 300 ms; the other cases have
    // 5 seconds and must fail earlier for their own reason.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NetRequest r;
        r.url = c.url;
        r.timeoutMs = c.timeoutMs;
        NetAnswer a = await(netStart(r));
        EXPECT_EQ(a.state, NetFailed);
        EXPECT_EQ(a.error, c.error);
    }
    // Handles nobody holds are harmless.
    EXPECT_EQ(netTake(12345).state, NetFailed);
    netCancel(12345);
    netCloseStream(12345);
    EXPECT_FALSE(netNextEvent(12345, nullptr));
    EXPECT_FALSE(netStreamConnected(0, nullptr));
    EXPECT_EQ(netOpenCount(), 0);
}

// The seat to play and the shot number, from the game itself.
void shoot(int port, const std::string& code, const Account& a, const Account& b) {
    // Reading the game first makes the helper usable at any point of a running game: it plays for
    // whichever seat is current, with a as seat 1, so the accounts must be passed in joining
    // order. A failed assertion returns from here only, and the calling test goes on.
    json g = call(port, "GET", "/api/games/" + code).js();
    ASSERT_TRUE(g.is_object());
    // A timeout uses up a shot number as well, so both kinds count. With 5 of them in the history
    // the next shot is number 5, fired from side 1 at position 6; the remainders keep side in 0 to
    // 3 and position in 1 to 10.
    int shot = 0;
    for (const json& e : g["history"])
        if (e["type"] == "shot" || e["type"] == "timeout") ++shot;
    const Account& who = g["current"] == 1 ? a : b;
    Response r = call(port, "POST", "/api/games/" + code + "/shots",
                      json{{"shot", shot}, {"side", shot % 4}, {"position", 1 + shot % 10}}.dump(), who.auth());
    ASSERT_EQ(r.status, 200) << r.body;
}

// Pumps until the stream has handed out `count` events in all.
void collect(NetHandle stream, std::vector<NetEvent>& got, size_t count) {
    // count is the total in got, earlier events included, not the number still to come. Each pump
    // is followed by draining the queue, so got can end up longer than count, and running out of
    // rounds is silent; callers check the size.
    for (int i = 0; i < 4000 && got.size() < count; ++i) {
        netPump();
        NetEvent e;
        while (netNextEvent(stream, &e)) got.push_back(e);
        if (got.size() < count) nap();
    }
}

TEST(NetStream, EventsComeInOrderAndAKilledServerIsCaughtUpExactlyOnce) {
    Started s;
    ASSERT_TRUE(s.server.start());
    int port = s.server.port;
    Account a = newPlayerByNet(port, "Ann"), b = newPlayerByNet(port, "Bob");
    std::string code = call(port, "POST", "/api/games", json{{"players", 2}, {"turns", 10}, {"turnSeconds", 600}}.dump(),
                            a.auth()).js()["code"];
    NetHandle stream = netOpenStream("http://127.0.0.1:" + std::to_string(port) + "/api/games/" + code + "/events", 0);
    ASSERT_NE(stream, 0);
    std::vector<NetEvent> got;
    collect(stream, got, 1);  // the creator's seat
    ASSERT_TRUE(netStreamConnected(stream, nullptr));
    ASSERT_EQ(call(port, "POST", "/api/games/" + code + "/join", "", b.auth()).status, 200);
    shoot(port, code, a, b);
    // The game's own count of events so far serves as the target, so the test need not know how
    // many a join or a shot makes.
    size_t live = call(port, "GET", "/api/games/" + code).js()["events"].get<size_t>();
    collect(stream, got, live);
    ASSERT_EQ(got.size(), live);

    s.server.kill9();
    std::string why;
    for (int i = 0; i < 4000 && netStreamConnected(stream, &why); ++i) netPump(), nap();
    EXPECT_FALSE(netStreamConnected(stream, &why));
    EXPECT_FALSE(why.empty());
    // Back on the same port and database; two shots while the stream is away.
    ASSERT_TRUE(s.server.start());
    shoot(port, code, a, b);
    shoot(port, code, a, b);
    size_t caughtUp = call(port, "GET", "/api/games/" + code).js()["events"].get<size_t>();
    ASSERT_EQ(caughtUp, live + 2);
    collect(stream, got, caughtUp);
    EXPECT_TRUE(netStreamConnected(stream, nullptr));
    // One more live: had anything come twice, it would be here first.
    shoot(port, code, a, b);
    collect(stream, got, caughtUp + 1);

    ASSERT_EQ(got.size(), caughtUp + 1);
    // Ids have to run 1, 2, 3 without a gap: an event lost or repeated across the restart would
    // put the later ones off their place.
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].id, (int64_t)i + 1);
        json data = json::parse(got[i].data, nullptr, false);
        ASSERT_TRUE(data.is_object()) << got[i].data;
        EXPECT_EQ(data["type"], got[i].type);
    }
    EXPECT_EQ(got[0].type, "join");
    EXPECT_EQ(got.back().type, "shot");
    netCloseStream(stream);
    EXPECT_EQ(netOpenCount(), 0);
}

TEST(NetStream, StartsAfterTheLastEventSeenAndSaysWhyItIsRefused) {
    Started s;
    ASSERT_TRUE(s.server.start());
    int port = s.server.port;
    Account a = newPlayerByNet(port, "Ann"), b = newPlayerByNet(port, "Bob");
    std::string code = call(port, "POST", "/api/games", json{{"players", 2}, {"turns", 4}, {"turnSeconds", 600}}.dump(),
                            a.auth()).js()["code"];
    ASSERT_EQ(call(port, "POST", "/api/games/" + code + "/join", "", b.auth()).status, 200);
    std::string base = "http://127.0.0.1:" + std::to_string(port) + "/api/games/";
    // Resuming after event 2 leaves total - 2 to come, the first with id 3.
    NetHandle stream = netOpenStream(base + code + "/events", 2);
    NetHandle nowhere = netOpenStream(base + "ZZZZZZ/events", 0);
    std::vector<NetEvent> got;
    size_t total = call(port, "GET", "/api/games/" + code).js()["events"].get<size_t>();
    collect(stream, got, total - 2);
    ASSERT_EQ(got.size(), total - 2);
    EXPECT_EQ(got[0].id, 3);
    std::string why;
    // The refusal arrives some pumps later; an empty reason and "connecting" both mean it has not
    // come yet.
    for (int i = 0; i < 4000 && (why.empty() || why == "connecting"); ++i) {
        netPump();
        netStreamConnected(nowhere, &why);
        nap();
    }
    EXPECT_FALSE(netStreamConnected(nowhere, nullptr));
    EXPECT_EQ(why, "no such game");
    netCloseStream(stream);
    netCloseStream(nowhere);
    EXPECT_EQ(netOpenCount(), 0);
}

// ---- The table both layers are held to (tests/web/net.test.js reads it too) ----

const std::string CasesPath = std::string(TROKA_SOURCE_DIR) + "/tests/online/net_cases.json";

// tests/online/net_peer.py: plays each case's replies at /c/NAME and tells
// what each connection asked at /asked/NAME.
struct ScriptedPeer {
    FILE* out = nullptr;
    int port = 0;
    bool start() {
        // exec replaces the shell that popen starts, so pclose waits for the Python process
        // itself.
        std::string cmd = "exec python3 " + std::string(TROKA_SOURCE_DIR) + "/tests/online/net_peer.py " + CasesPath;
        out = popen(cmd.c_str(), "r");
        char line[32];
        // The script's first line is its port, so this read also waits until the script has got
        // that far. Text that is no number gives 0 and start() fails.
        if (!out || !std::fgets(line, sizeof line, out)) return false;
        port = std::atoi(line);
        return port > 0;
    }
    std::string url(const std::string& name) const { return "http://127.0.0.1:" + std::to_string(port) + "/c/" + name; }
    json asked(const std::string& name) const { return call(port, "GET", "/asked/" + name).js(); }
    ~ScriptedPeer() {
        // Has to come before pclose, which waits for the script to exit. Port 0 means no port was
        // read, so there is no address to send this to.
        if (port) call(port, "GET", "/quit");
        if (out) pclose(out);
    }
};

struct NetCases {
    json cases = json::parse(readFile(CasesPath), nullptr, false);
    ScriptedPeer peer;
    Started s;
    bool start() { return cases.is_object() && peer.start() && s.server.start(); }
    std::string url(const json& c) const {
        if (c.contains("path")) return "http://127.0.0.1:" + std::to_string(s.server.port) + c["path"].get<std::string>();
        return peer.url(c["name"]);
    }
};

TEST(NetCases, RequestsEndAsTheTableSays) {
    NetCases t;
    ASSERT_TRUE(t.start());
    for (const json& c : t.cases["requests"]) {
        SCOPED_TRACE(c["name"].get<std::string>());
        NetRequest r;
        r.method = c.value("method", "GET");
        r.url = t.url(c);
        r.body = c.value("body", "");
        r.contentType = c.value("type", "");
        r.timeoutMs = c.value("timeoutMs", 10000);
        NetAnswer a = await(netStart(r));
        const json& want = c["want"];
        bool answered = want["state"] == "answered";
        EXPECT_EQ(a.state, answered ? NetAnswered : NetFailed) << a.error;
        if (answered) {
            EXPECT_EQ(a.status, want["status"].get<int>()) << a.body.substr(0, 200);
        } else {
            // Nothing half-read is handed on.
            EXPECT_EQ(a.status, 0);
            EXPECT_EQ(a.body, "");
            EXPECT_EQ(a.error, want["error"].get<std::string>());
        }
        if (want.contains("bodyBytes")) {
            EXPECT_EQ(a.body.size(), want["bodyBytes"].get<size_t>());
        }
        if (want.contains("reason")) {
            EXPECT_EQ(errorOf(a), want["reason"].get<std::string>());
        }
        if (want.contains("retryAfter")) {
            EXPECT_EQ(a.retryAfter, want["retryAfter"].get<int>());
        }
    }
    EXPECT_EQ(netOpenCount(), 0);
}

TEST(NetCases, StreamsHandOutWhatTheTableSays) {
    NetCases t;
    ASSERT_TRUE(t.start());
    for (const json& c : t.cases["streams"]) {
        std::string name = c["name"];
        SCOPED_TRACE(name);
        const json& events = c["events"];
        // says lists reasons the stream must have given while down, asks the headers expected on
        // each connection in turn. A case without one of them skips that check.
        json says = c.value("says", json::array()), asks = c.value("asked", json::array());
        NetHandle stream = netOpenStream(t.url(c), c.value("lastEventId", 0));
        std::vector<NetEvent> got;
        std::set<std::string> said;
        json asked = json::array();
        // Cheap checks first: the scripted peer is asked over HTTP only once the reasons and
        // events are in. The reply stays in asked for the checks after the loop; with nothing
        // expected it stays empty and 0 >= 0 ends the wait.
        auto enough = [&] {
            for (const json& w : says)
                if (!said.count(w.get<std::string>())) return false;
            if (got.size() < events.size()) return false;
            if (!asks.empty()) asked = t.peer.asked(name);
            return asked.size() >= asks.size();
        };
        for (int i = 0; i < 4000 && !enough(); ++i) {
            netPump();
            NetEvent e;
            while (netNextEvent(stream, &e)) got.push_back(e);
            // A reason may show only until the next attempt to connect, so each round gathers it
            // into a set. "connecting" is a state on the way, not a reason.
            std::string why;
            if (!netStreamConnected(stream, &why) && why != "connecting") said.insert(why);
            nap();
        }
        // Closed before the assertions, since a failed one can leave the test early and the stream
        // would stay open for the tests that follow.
        netCloseStream(stream);
        for (const json& w : says) EXPECT_TRUE(said.count(w.get<std::string>())) << w;
        ASSERT_EQ(got.size(), events.size());
        for (size_t i = 0; i < got.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(got[i].id, events[i][0].get<int64_t>());
            EXPECT_EQ(got[i].type, events[i][1].get<std::string>());
            EXPECT_EQ(got[i].data, events[i][2].get<std::string>());
        }
        ASSERT_EQ(asked.size(), asks.size()) << asked.dump();
        for (size_t i = 0; i < asks.size(); ++i) {
            const json& headers = asked[i]["headers"];
            // Where to resume from goes in the header, never in the address.
            EXPECT_EQ(asked[i]["target"], "/c/" + name);
            // null in the table means the header must be absent. Names are looked up as spelled,
            // so the table has to use the spelling the peer reports.
            for (const auto& [header, value] : asks[i].items()) {
                if (value.is_null())
                    EXPECT_FALSE(headers.contains(header)) << i << ": " << header;
                else
                    EXPECT_EQ(headers.value(header, ""), value) << i << ": " << header;
            }
        }
    }
    EXPECT_EQ(netOpenCount(), 0);
}

TEST(NetFind, TheServerOnThisMachineAnswersTheQuestion) {
    ServerProcess server;
    server.db = freshDatabase(false);
    // The question goes to this fixed port, so the server cannot run on just any free one; where
    // it fails to start the test is skipped.
    server.port = DefaultServerPort;
    if (!server.start()) GTEST_SKIP() << "port " << DefaultServerPort << " is taken here";
    netFindThisMachineOnly = true;
    netFindServers();
    std::vector<std::string> found;
    std::string url;
    // Runs its full 400 rounds, at least 2 seconds, rather than stopping at the first answer: the
    // check wants exactly one, so a second must have time to show.
    for (int i = 0; i < 400; ++i) {
        netPump();
        while (netFoundServer(&url)) found.push_back(url);
        nap();
    }
    EXPECT_EQ(found, std::vector<std::string>{"http://127.0.0.1:" + std::to_string(DefaultServerPort)});

    // Only the question, and only one at least as long as the answer.
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(DefaultServerPort);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // "hello" is not the question, the bare one has only 6 bytes, and the third is padded to 6 +
    // 58 = 64, which leaves room for the answer. One reply to three datagrams is expected.
    std::string asks[] = {"hello", "troka?", "troka?" + std::string(58, ' ')};
    for (const std::string& q : asks) sendto(fd, q.data(), q.size(), 0, (sockaddr*)&to, sizeof to);
    std::vector<std::string> answers;
    char buf[512];
    // The socket does not block, so recv fails at once while nothing is there; 200 rounds give
    // answers at least a second to come, unwanted ones included.
    for (int i = 0; i < 200; ++i) {
        ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n > 0) answers.emplace_back(buf, (size_t)n);
        nap();
    }
    close(fd);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_LE(answers[0].size(), asks[2].size());
    json j = json::parse(answers[0], nullptr, false);
    ASSERT_TRUE(j.is_object()) << answers[0];
    EXPECT_EQ(j["port"], DefaultServerPort);
}

}  // namespace
