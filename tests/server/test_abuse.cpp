// The server against a hostile client: bounded verification, counted
// connections and streams, bodies read only after the secret, a verifier
// child that reaches nothing of the server's.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "client.h"
#include "core/replaycodec.h"
#include "server/db.h"
#include "server/sandbox.h"

namespace {


// A raw connection that stays open: bytes out, what comes back as it comes.
struct Raw {
    int fd = -1;
    std::string got;
    explicit Raw(int port) {
        fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons((uint16_t)port);
        a.sin_addr.s_addr = htonl(0x7f000001);
        if (connect(fd, (sockaddr*)&a, sizeof a) != 0) close(fd), fd = -1;
    }
    ~Raw() {
        if (fd >= 0) close(fd);
    }
    bool send(const std::string& bytes) { return fd >= 0 && write(fd, bytes.data(), bytes.size()) == (ssize_t)bytes.size(); }
    // Reads until `until` is in what came back, the peer closes, or seconds pass;
    // true when the peer closed.
    bool read(const std::string& until = "", double seconds = 5) {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds((int)(seconds * 1000));
        while (fd >= 0 && (until.empty() || got.find(until) == std::string::npos)) {
            int left = (int)std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
            pollfd p{fd, POLLIN, 0};
            if (left <= 0 || poll(&p, 1, left) <= 0) return false;
            char buf[4096];
            ssize_t n = ::read(fd, buf, sizeof buf);
            if (n <= 0) return true;
            got.append(buf, (size_t)n);
        }
        return false;
    }
    int status() const { return got.rfind("HTTP/1.1 ", 0) == 0 ? std::atoi(got.c_str() + 9) : 0; }
};

std::string request(const std::string& method, const std::string& target,
                    const std::vector<std::string>& headers = {}, const std::string& body = "") {
    std::string r = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    for (auto& h : headers) r += h + "\r\n";
    if (!body.empty() || method == "POST") r += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    return r + "\r\n" + body;
}

void writeFile(const std::string& path, const std::string& text) {
    FILE* f = std::fopen(path.c_str(), "w");
    std::fputs(text.c_str(), f);
    std::fclose(f);
}

bool waitFor(const std::function<bool()>& done, double seconds = 10) {
    for (int i = 0; i < seconds * 100; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

class Abuse : public testing::TestWithParam<bool> {
protected:
    ServerProcess server;
    std::string verifierDir;
    void SetUp() override {
        if (GetParam() && !getenv("TROKA_TEST_PG")) GTEST_SKIP() << "TROKA_TEST_PG is not set";
        server.db = freshDatabase(GetParam());
        ASSERT_FALSE(server.db.empty());
        verifierDir = tempDir();
        server.extra = {"--rate-address", "0", "--rate-player", "0", "--verifier", TROKA_VERIFY_STANDIN, "--data", verifierDir};
    }
    void start(std::vector<std::string> more = {}) {
        server.extra.insert(server.extra.end(), more.begin(), more.end());
        ASSERT_TRUE(server.start());
    }
    int port() const { return server.port; }
    // Verifiers running now: the server's children (the stand-in can write
    // nothing to count itself with).
    int verifying() const {
        int n = 0;
        for (const auto& e : std::filesystem::directory_iterator("/proc")) {
            std::string stat = readFile(e.path().string() + "/stat");
            size_t end = stat.rfind(')');
            if (end == std::string::npos) continue;
            char state = 0;
            int parent = 0;
            if (std::sscanf(stat.c_str() + end + 1, " %c %d", &state, &parent) == 2 && parent == server.pid &&
                state != 'Z')
                ++n;
        }
        return n;
    }
    // The players on the fixed timer's record board.
    std::string recordHolders() {
        Response r = call(port(), "GET", "/api/records/fixed-timer");
        return r.body;
    }
};

TEST_P(Abuse, TheVerifierChildHoldsNothingOfTheServersAndReachesNothingOutside) {
    writeFile(verifierDir + "/refuse", "");
    // SQLite's file; PostgreSQL's is out of reach anyway, and its socket too.
    writeFile(verifierDir + "/probe", server.db);
    start();
    Account a = newPlayer(port(), "Ann");
    // A client's connection open while the child starts.
    Raw other(port());
    ASSERT_TRUE(other.send(request("GET", "/api/daily", {})));
    Response r = call(port(), "POST", "/api/records/submit", readFile(Replays + "fixed-timer.replay"), a.auth());
    ASSERT_EQ(r.status, 422) << r.body;
    json j = r.js();
    ASSERT_TRUE(j.is_object() && j["error"].is_string()) << r.body;
    std::string report = j["error"].get<std::string>() + "; ";
    report.erase(0, report.find(": ") + 2);  // "the replay does not verify: "
    std::vector<std::string> fds;
    for (size_t at = 0, end; (end = report.find("; ", at)) != std::string::npos; at = end + 2)
        if (report.compare(at, 3, "fd ") == 0) fds.push_back(report.substr(at + 3, end - at - 3));
    // stdin, and stdout and stderr on the server's pipe: nothing else.
    ASSERT_EQ(fds.size(), 3u) << report;
    EXPECT_EQ(fds[0], "0 /dev/null") << report;
    for (auto& fd : fds) EXPECT_EQ(fd.find("socket:"), std::string::npos) << report;
    for (const char* limit : {"limit files 64; ", "limit fsize 1048576; ", "limit nproc 0; ", "limit cpu 5; "})
        EXPECT_NE(report.find(limit), std::string::npos) << limit << report;
    EXPECT_NE(report.find("NoNewPrivs: 1"), std::string::npos) << report;
    EXPECT_NE(report.find("socket denied"), std::string::npos) << report;
    if (sandboxLandlockVersion() == 0) {
        std::printf("this kernel has no Landlock: the child's files are not fenced\n");
        return;
    }
    if (!GetParam()) {
        EXPECT_NE(report.find("probe denied"), std::string::npos) << report;
    }
    EXPECT_NE(report.find("write denied"), std::string::npos) << report;
    EXPECT_FALSE(std::filesystem::exists(verifierDir + "/written"));
}

// Each player's own game: the server refuses a second player's copy before
// any verifier would see it. The stand-in verifier takes any seed.
std::string gameOf(const std::string& bytes, int player) {
    Replay replay;
    char why[200];
    EXPECT_TRUE(decodeReplay(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &replay, why, sizeof why));
    replay.header.seed += (uint64_t)player;
    std::vector<uint8_t> out = encodeReplay(replay);
    return std::string(out.begin(), out.end());
}

TEST_P(Abuse, VerificationIsOneAPlayerAndABoundedQueue) {
    writeFile(verifierDir + "/sleep", "2");
    start({"--verify-queue", "3"});
    const std::string game = readFile(Replays + "fixed-timer.replay");
    Account a = newPlayer(port(), "Ann"), b = newPlayer(port(), "Bob"), c = newPlayer(port(), "Cid"),
            d = newPlayer(port(), "Dee");
    Response first, second;
    std::thread ann([&] { first = call(port(), "POST", "/api/records/submit", gameOf(game, 0), a.auth()); });
    ASSERT_TRUE(waitFor([&] { return verifying() == 1; }));
    std::thread bob([&] { second = call(port(), "POST", "/api/records/submit", gameOf(game, 1), b.auth()); });
    ASSERT_TRUE(waitFor([&] { return verifying() == 2; }));
    // Ann's second while her first is in the verifier.
    Response again = call(port(), "POST", "/api/records/submit", gameOf(game, 0), a.auth());
    EXPECT_EQ(again.status, 429) << again.body;
    EXPECT_FALSE(again.retryAfter.empty());
    // Cid's waits behind the two, then he leaves: the queue is full while he waits.
    Raw cid(port());
    ASSERT_TRUE(cid.send(request("POST", "/api/records/submit", {"Authorization: " + c.auth()}, gameOf(game, 2))));
    Response full;
    ASSERT_TRUE(waitFor([&] {
        full = call(port(), "POST", "/api/records/submit", gameOf(game, 3), d.auth());
        return full.status == 503;
    }));
    EXPECT_FALSE(full.retryAfter.empty());
    EXPECT_NE(full.body.find("busy"), std::string::npos);
    close(cid.fd);
    cid.fd = -1;
    ann.join();
    bob.join();
    EXPECT_EQ(first.status, 201) << first.body;
    EXPECT_EQ(second.status, 201) << second.body;
    // Room again; Cid's job was dropped, not verified.
    writeFile(verifierDir + "/sleep", "0");
    Response later = call(port(), "POST", "/api/records/submit", gameOf(game, 3), d.auth());
    EXPECT_EQ(later.status, 201) << later.body;
    std::string board = recordHolders();
    for (const char* name : {"Ann", "Bob", "Dee"}) EXPECT_NE(board.find(name), std::string::npos) << name << board;
    EXPECT_EQ(board.find("Cid"), std::string::npos) << board;
}

TEST_P(Abuse, AFullQueueStillTakesAnAddressHoldingLessOfIt) {
    writeFile(verifierDir + "/sleep", "2");
    start({"--verify-queue", "3", "--trust-proxy", "127.0.0.1"});
    const std::string game = readFile(Replays + "fixed-timer.replay");
    std::vector<Account> p;
    for (const char* name : {"Ann", "Bob", "Cid", "Dee", "Eve"}) p.push_back(newPlayer(port(), name));
    auto submit = [&](const Account& a, const char* from) {
        return call(port(), "POST", "/api/records/submit", gameOf(game, (int)a.id), a.auth(), {{"X-Forwarded-For", from}})
            .status;
    };
    std::atomic<int> status[4] = {};
    std::vector<std::thread> waiting;
    // One address: two in the verifier, one waiting, and the queue is full.
    for (int i = 0; i < 3; ++i) {
        waiting.emplace_back([&, i] { status[i] = submit(p[i], "10.0.0.1"); });
        if (i < 2) {
            ASSERT_TRUE(waitFor([&] { return verifying() == i + 1; }));
        }
    }
    // Ann again: 429 while she is in flight, 503 once the queue is full (looked at first).
    ASSERT_TRUE(waitFor([&] { return submit(p[0], "10.0.0.1") == 503; }));
    // Another address takes the waiting one's place...
    waiting.emplace_back([&] { status[3] = submit(p[3], "10.0.0.2"); });
    ASSERT_TRUE(waitFor([&] { return status[2] != 0; }));
    EXPECT_EQ(status[2], 503);
    // ...and a third finds no address holding more of the waiting than it would.
    EXPECT_EQ(submit(p[4], "10.0.0.3"), 503);
    for (auto& t : waiting) t.join();
    EXPECT_EQ(status[0], 201);
    EXPECT_EQ(status[1], 201);
    EXPECT_EQ(status[3], 201);
}

TEST_P(Abuse, ALargeBodyIsReadOnlyAfterTheSecret) {
    start();
    Account a = newPlayer(port(), "Ann");
    std::string wrong = "Bearer " + std::to_string(a.id) + ":" + std::string(32, '0');
    for (const char* target : {"/api/records/submit", "/api/daily/submit"}) {
        Raw raw(port());
        // The header says 256 KB; only the first of it is sent.
        std::string head = "POST " + std::string(target) + " HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: " + wrong +
                           "\r\nContent-Length: " + std::to_string(256 * 1024) + "\r\n\r\n";
        ASSERT_TRUE(raw.send(head + std::string(1024, 'x')));
        EXPECT_TRUE(raw.read("", 5)) << target << ": the connection stays open";
        EXPECT_EQ(raw.status(), 401) << target << ": " << raw.got;
    }
    // Other requests keep their small limit.
    EXPECT_EQ(call(port(), "POST", "/api/players", std::string(8 * 1024, ' ')).status, 413);
}

TEST_P(Abuse, StreamsAndConnectionsAreCountedByAddress) {
    start({"--trust-proxy", "127.0.0.2", "--streams-per-address", "2", "--connections-per-address", "3",
           "--over-cap-hold", "1"});
    Account a = newPlayer(port(), "Ann");
    std::string code = call(port(), "POST", "/api/games", json{{"players", 2}, {"turns", 2}, {"turnSeconds", 60}}.dump(),
                            a.auth()).js()["code"];
    std::string events = "/api/games/" + code + "/events";
    EventStream one, two;
    ASSERT_TRUE(one.open(port(), events));
    ASSERT_TRUE(two.open(port(), events));
    ASSERT_FALSE(one.next("join", 5).is_null());
    ASSERT_FALSE(two.next("join", 5).is_null());
    Raw third(port());
    ASSERT_TRUE(third.send(request("GET", events)));
    third.read("}");
    EXPECT_EQ(third.status(), 429) << third.got;
    EXPECT_NE(third.got.find("too many event streams"), std::string::npos) << third.got;
    // Three connections held (two streams, one answered): the fourth is held
    // unread, then closed without an answer; so is the fifth.
    Raw fourth(port()), fifth(port());
    ASSERT_TRUE(fourth.send(request("GET", "/api/daily", {})));
    EXPECT_FALSE(fourth.read("", 0.3)) << "closed at once";
    EXPECT_TRUE(fourth.read("", 5)) << "never closed";
    EXPECT_EQ(fourth.status(), 0) << fourth.got;
    EXPECT_TRUE(fifth.read("", 5));
    EXPECT_EQ(fifth.status(), 0) << fifth.got;
    close(third.fd);
    third.fd = -1;
    EXPECT_TRUE(waitFor([&] { return call(port(), "GET", "/api/daily").status == 200; }));
}

TEST_P(Abuse, StreamsEndAfterTheirLifetimeAndPickUpWhereTheyStopped) {
    start({"--stream-lifetime", "1"});
    Account a = newPlayer(port(), "Ann"), b = newPlayer(port(), "Bob");
    std::string code = call(port(), "POST", "/api/games", json{{"players", 2}, {"turns", 2}, {"turnSeconds", 60}}.dump(),
                            a.auth()).js()["code"];
    EventStream first;
    ASSERT_TRUE(first.open(port(), "/api/games/" + code + "/events"));
    ASSERT_FALSE(first.next("join").is_null());
    // Nothing more comes: the read ends when the server closes the stream.
    EXPECT_TRUE(first.next("", 5).is_null());
    ASSERT_EQ(call(port(), "POST", "/api/games/" + code + "/join", "", b.auth()).status, 200);
    EventStream again;
    ASSERT_TRUE(again.open(port(), "/api/games/" + code + "/events", "1"));
    json missed = again.next("join");
    ASSERT_FALSE(missed.is_null());
    EXPECT_EQ(missed["name"], "Bob");
}

INSTANTIATE_TEST_SUITE_P(Sqlite, Abuse, testing::Values(false));
INSTANTIATE_TEST_SUITE_P(Postgres, Abuse, testing::Values(true));

// Proxied: the client is X-Forwarded-For's last hop; IPv6 counts by /64 and a
// v4-mapped address as the IPv4 one.
TEST(AbuseBehindAProxy, StreamsAreCountedByTheForwardedNetwork) {
    ServerProcess server;
    server.db = freshDatabase(false);
    server.extra = {"--rate-address", "0", "--rate-player", "0", "--trust-proxy", "127.0.0.1", "--streams-per-address", "1"};
    ASSERT_TRUE(server.start());
    Account a = newPlayer(server.port, "Ann");
    std::string code = call(server.port, "POST", "/api/games",
                            json{{"players", 2}, {"turns", 2}, {"turnSeconds", 60}}.dump(), a.auth()).js()["code"];
    struct Case {
        const char* forwarded;
        int status;
    } cases[] = {
        {"2001:db8::1", 200},
        {"2001:db8::2", 429},                  // the same /64
        {"2001:db8:0:1::5", 200},              // the next /64
        {"10.0.0.1", 200},
        {"::ffff:10.0.0.1", 429},              // the same IPv4 address
        {"198.51.100.7, 10.0.0.1", 429},       // only the last hop counts
        {"10.0.0.2, 198.51.100.7", 200},
    };
    std::vector<std::unique_ptr<Raw>> held;
    for (auto& c : cases) {
        held.push_back(std::make_unique<Raw>(server.port));
        Raw& r = *held.back();
        ASSERT_TRUE(r.send(request("GET", "/api/games/" + code + "/events", {std::string("X-Forwarded-For: ") + c.forwarded})));
        r.read(c.status == 200 ? "retry:" : "}");
        EXPECT_EQ(r.status(), c.status) << c.forwarded << ": " << r.got;
    }
}

TEST(AbuseHead, HeadAnswersAreTheGetsHeadersWithoutTheBody) {
    std::string site = tempDir();
    std::string page(100000, 'p');
    writeFile(site + "/index.html", page);
    ServerProcess server;
    server.db = freshDatabase(false);
    server.extra = {"--site", site};
    ASSERT_TRUE(server.start());
    for (const char* target : {"/api/daily", "/index.html", "/"}) {
        Response get = call(server.port, "GET", target);
        ASSERT_EQ(get.status, 200) << target;
        Raw head(server.port);
        ASSERT_TRUE(head.send(request("HEAD", target, {"Connection: close"})));
        ASSERT_TRUE(head.read()) << target;
        size_t end = head.got.find("\r\n\r\n");
        ASSERT_NE(end, std::string::npos) << head.got;
        EXPECT_EQ(head.got.size(), end + 4) << target << ": a body came";
        EXPECT_NE(head.got.find("Content-Length: " + std::to_string(get.body.size())), std::string::npos) << head.got;
    }
    EXPECT_EQ(call(server.port, "GET", "/index.html").body, page);
}

// A refusal waits out its hold while everyone else is answered; a client
// that leaves meanwhile costs nothing.
TEST(AbuseRefusals, ARefusalWaitsItsHoldWhileOthersAreAnsweredAtOnce) {
    ServerProcess server;
    server.db = freshDatabase(false);
    server.extra = {"--refusal-hold", "2000"};
    ASSERT_TRUE(server.start());
    Account a = newPlayer(server.port, "Ann");
    std::string wrong = "Authorization: Bearer " + std::to_string(a.id) + ":" + std::string(32, '0');
    {
        Raw left(server.port);
        ASSERT_TRUE(left.send(request("GET", "/api/my/games", {wrong})));
    }
    Raw refused(server.port);
    ASSERT_TRUE(refused.send(request("GET", "/api/my/games", {wrong})));
    // Answered while the refusal still waits: nothing has come back on it yet.
    EXPECT_EQ(call(server.port, "GET", "/api/my/games", "", a.auth()).status, 200);
    EXPECT_EQ(call(server.port, "GET", "/api/daily").status, 200);
    EXPECT_FALSE(refused.read("", 0.01));
    EXPECT_EQ(refused.got, "");
    refused.read("}", 15);
    EXPECT_EQ(refused.status(), 401) << refused.got;
    EXPECT_EQ(call(server.port, "GET", "/api/daily").status, 200);
}

// Guessing game codes: an unknown one costs the address many requests.
TEST(AbuseCodes, CodesAreEightPlainLettersAndGuessesCostMore) {
    ServerProcess server;
    server.db = freshDatabase(false);
    server.extra = {"--rate-address", "5", "--rate-player", "0"};
    ASSERT_TRUE(server.start());
    Account a = newPlayer(server.port, "Ann");
    std::string code = call(server.port, "POST", "/api/games",
                            json{{"players", 2}, {"turns", 2}, {"turnSeconds", 60}}.dump(), a.auth()).js()["code"];
    ASSERT_EQ(code.size(), 8u);
    EXPECT_EQ(code.find_first_not_of("ABCDEFGHJKLMNPQRSTUVWXYZ"), std::string::npos) << code;
    // A game made when codes had six letters still answers to it.
    Db db;
    std::string error;
    ASSERT_TRUE(dbOpen(db, server.db, false, error)) << error;
    ASSERT_TRUE(dbQuery(db, "UPDATE games SET code = 'OLDIES' WHERE code = ?", {P(code)}).ok);
    dbClose(db);
    EXPECT_EQ(call(server.port, "GET", "/api/games/OLDIES").status, 200);
    EXPECT_EQ(call(server.port, "GET", "/api/games/ZZZZZZZZ").status, 404);
    Response next = call(server.port, "GET", "/api/daily");
    EXPECT_EQ(next.status, 429);
    EXPECT_FALSE(next.retryAfter.empty());
}

}  // namespace
