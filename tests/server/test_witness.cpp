// The ranked daily seen live: its check points against the clock, and the
// final game against its points.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

#include "client.h"
#include "core/replaycodec.h"
#include "server/db.h"

namespace {

const std::string Honest = readFile(std::string(TROKA_SOURCE_DIR) + "/tests/replays/fixed-timer.replay");
const std::string NotSeen = "not seen live from its start";

Replay decoded(const std::string& bytes) {
    Replay r;
    char why[200];
    EXPECT_TRUE(decodeReplay(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &r, why, sizeof why));
    return r;
}

std::string encoded(const Replay& r) {
    std::vector<uint8_t> bytes = encodeReplay(r);
    return std::string(bytes.begin(), bytes.end());
}

class Witness : public testing::TestWithParam<bool> {
protected:
    ServerProcess server;
    int port = 0;
    std::string db;
    void SetUp() override {
        if (GetParam() && !getenv("TROKA_TEST_PG")) GTEST_SKIP() << "TROKA_TEST_PG is not set";
        db = freshDatabase(GetParam());
        ASSERT_FALSE(db.empty());
    }
    // A server on the test's database, the day's seed the honest game's.
    void startServer(std::vector<std::string> options) {
        server.stop();
        server.db = db;
        server.port = 0;
        server.extra = {"--rate-address", "0", "--rate-player", "0"};
        server.extra.insert(server.extra.end(), options.begin(), options.end());
        ASSERT_TRUE(server.start());
        port = server.port;
        std::string day = call(port, "GET", "/api/daily").js()["date"];
        Db d;
        std::string error;
        ASSERT_TRUE(dbOpen(d, db, false, error)) << error;
        dbQuery(d, "INSERT INTO settings (name, value) VALUES (?, ?) ON CONFLICT DO NOTHING",
                {P("daily_seed:" + day), P(std::to_string(decoded(Honest).header.seed))});
        dbClose(d);
    }
    // A new player who has started the day's ranked attempt.
    Account starter(const std::string& name) {
        Response r = call(port, "POST", "/api/players", json{{"name", name}}.dump());
        EXPECT_EQ(r.status, 201) << r.body;
        Account a;
        a.id = r.js()["id"].get<int64_t>();
        a.secret = r.js()["secret"].get<std::string>();
        EXPECT_EQ(call(port, "POST", "/api/daily/start", "", a.auth()).js()["ranked"], true);
        return a;
    }
    Response progress(const Account& a, const std::string& point) {
        return call(port, "POST", "/api/daily/progress", point, a.auth());
    }
    // The submission's answer: "ranked", or "not ranked: REASON", or the refusal.
    std::string submit(const Account& a, const std::string& bytes) {
        Response r = call(port, "POST", "/api/daily/submit", bytes, a.auth());
        json j = r.js();
        if (r.status == 201 && j["ranked"] == true) return "ranked";
        if (r.status == 200 && j["ranked"] == false) return "not ranked: " + j["reason"].get<std::string>();
        return std::to_string(r.status) + " " + r.body;
    }
};

TEST_P(Witness, OnlyTheGameSeenLiveFromItsStartIsRanked) {
    std::vector<std::string> points = dailyPoints(Honest);
    ASSERT_GT(points.size(), 5u);
    // A practice game on the same board: other buttons from somewhere in the middle.
    Replay other = decoded(Honest);
    other.events.erase(other.events.begin() + (long)other.events.size() / 2);
    const std::string practice = encoded(other);

    struct Case {
        const char* what;
        size_t sent;       // of the honest game's points
        const char* first;  // what is sent first
        const char* want;
    } cases[] = {
        {"seen from its start to its end", points.size(), "honest", "ranked"},
        {"a practice game in the ranked one's place", points.size(), "practice", "not ranked: not seen live from its start"},
        {"closed before its end", points.size() - 1, "honest", "not ranked: not seen live from its start"},
        {"never seen", 0, "honest", "not ranked: not seen live from its start"},
    };
    for (const Case& c : cases) {
        // A board of its own each: the honest game is its first sender's.
        db = freshDatabase(GetParam());
        ASSERT_FALSE(db.empty());
        startServer({"--daily-pace", "1000"});
        Account a = starter("Ann");
        for (size_t k = 0; k < c.sent; ++k) {
            ASSERT_EQ(progress(a, points[k]).status, 200) << c.what << ", point " << k + 1;
            // An answer lost on the way back: the same point again is taken again.
            if (k == 0) {
                EXPECT_EQ(progress(a, points[k]).status, 200) << c.what;
            }
        }
        EXPECT_EQ(submit(a, std::string(c.first) == "honest" ? Honest : practice), c.want) << c.what;
        // The practice game took nothing: the game seen live still ranks.
        bool ranks = std::string(c.want) == "ranked";
        if (std::string(c.first) == "practice") {
            EXPECT_EQ(submit(a, Honest), "ranked") << c.what;
            ranks = true;
        }
        EXPECT_EQ(call(port, "GET", "/api/daily/board").js()["entries"].size(), ranks ? 1u : 0u) << c.what;
    }
}

TEST_P(Witness, EachPointComesNoSoonerThanTheGameAllowsAndWithinTheGraceAfter) {
    std::vector<std::string> points = dailyPoints(Honest);
    ASSERT_GT(points.size(), 5u);
    auto why = [](const Response& r) { return r.js().value("why", std::string(r.body)); };

    // At 30 frames a second: the first point five seconds after the start.
    startServer({});
    Account eager = starter("Eager");
    Response early = progress(eager, points[0]);
    EXPECT_EQ(early.status, 422);
    EXPECT_EQ(early.js()["error"], NotSeen);
    EXPECT_EQ(why(early), "a check point before the game could reach it");
    // Refused once, the attempt stays refused.
    EXPECT_EQ(why(progress(eager, points[0])), "a check point before the game could reach it");

    startServer({"--daily-pace", "1000", "--daily-grace", "1"});
    // A slow machine: each point well after its time, but within the grace of the one before.
    Account slow = starter("Slow");
    for (size_t k = 0; k < points.size(); ++k) {
        if (k < 4) usleep(400000);
        ASSERT_EQ(progress(slow, points[k]).status, 200) << "point " << k + 1 << ": " << why(progress(slow, points[k]));
    }
    EXPECT_EQ(submit(slow, Honest), "ranked");

    // A point past the grace after the one before.
    Account late = starter("Late");
    ASSERT_EQ(progress(late, points[0]).status, 200);
    usleep(1500000);
    EXPECT_EQ(why(progress(late, points[1])), "a check point too late");
    // The rest comes in time, but the game was not seen whole.
    for (size_t k = 1; k < points.size(); ++k) EXPECT_EQ(progress(late, points[k]).status, 422);
    EXPECT_EQ(submit(late, Honest), "not ranked: " + NotSeen);

    // Points out of their order.
    json changed = json::parse(points[0]);
    changed["check"] = changed["check"].get<uint32_t>() ^ 1;
    struct Order {
        const char* what;
        std::vector<std::string> sent;
        const char* why;
    } orders[] = {
        {"a point skipped", {points[0], points[2]}, "a check point missing"},
        {"a point sent again, otherwise", {points[0], points[1], changed.dump()}, "a check point sent twice, differently"},
    };
    const char* names[] = {"Skip", "Twice"};
    int i = 0;
    for (const Order& o : orders) {
        Account a = starter(names[i++]);
        Response last;
        for (const std::string& point : o.sent) last = progress(a, point);
        EXPECT_EQ(why(last), o.why) << o.what;
    }
    // Nobody who only tried is on the board.
    EXPECT_EQ(call(port, "GET", "/api/daily/board").js()["entries"].size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Db, Witness, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& i) { return i.param ? "Postgres" : "Sqlite"; });

}  // namespace
