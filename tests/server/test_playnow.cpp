// Play Now, ratings and rematches against a real server on a real database.
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "client.h"
#include "protocol/events.h"
#include "server/playnow.h"
#include "server/ratings.h"

namespace {

// The queue alone: who is paired with whom, on a clock the test holds.
TEST(PlayNowQueue, WhoMeetsWhom) {
    // One row sets up a queue, and `asker` looks for a partner at `now`. A `partner` of 0 means
    // there is nobody to pair with yet, so player ids in these rows start at 1.
    struct Case {
        const char* what;
        std::vector<PlayNowEntry> waiting;  // player, rating, last opponent, joined, polled
        int64_t now;
        int64_t asker, partner;
    };
    // The rows pin the default rules from both sides. With no wait, a gap of 90 is close enough
    // (1700 and 1790 in the sweep below) and 150 is not; after 5000 ms 150 is. In the fifth row
    // the asker has waited 0 ms and the other 10000 ms, so the longer wait alone has to cover the
    // 150. A last opponent stays barred while a third player waits, even one 400 points away. In
    // the last row player 2 is an exact match but last polled 10500 ms ago, so player 3 at 60
    // points is taken.
    const Case cases[] = {
        {"nobody else waits", {{1, 1500, 0, 0, 0}}, 0, 1, 0},
        {"the closest rating", {{1, 1500, 0, 0, 0}, {2, 1580, 0, 0, 0}, {3, 1530, 0, 0, 0}, {4, 1440, 0, 0, 0}}, 0, 1, 3},
        {"too far apart at first", {{1, 1500, 0, 0, 0}, {2, 1650, 0, 0, 0}}, 0, 1, 0},
        {"the wait widens the gap", {{1, 1500, 0, 0, 5000}, {2, 1650, 0, 0, 5000}}, 5000, 1, 2},
        {"the longer waiter's allowance counts", {{1, 1500, 0, 10000, 10000}, {2, 1650, 0, 0, 10000}}, 10000, 1, 2},
        {"last opponents wait for another", {{1, 1500, 2, 0, 0}, {2, 1500, 1, 0, 0}, {3, 1590, 0, 0, 0}}, 0, 1, 3},
        {"even when nobody else is near", {{1, 1500, 2, 0, 0}, {2, 1500, 1, 0, 0}, {3, 1900, 0, 0, 0}}, 0, 1, 0},
        {"unless nobody else waits", {{1, 1500, 2, 0, 0}, {2, 1500, 1, 0, 0}}, 0, 1, 2},
        {"one who stopped asking", {{1, 1500, 0, 11000, 11000}, {2, 1500, 0, 0, 500}, {3, 1560, 0, 0, 11000}}, 11000, 1, 3},
    };
    for (const Case& c : cases) {
        PlayNowQueue q;
        for (const PlayNowEntry& e : c.waiting) EXPECT_TRUE(queueAdd(q, e)) << c.what;
        // Looking for a partner must not change the queue: the next line finds the same number of
        // places, the silent player's included.
        EXPECT_EQ(queuePartner(q, c.asker, c.now, PlayNowRules{}), c.partner) << c.what;
        EXPECT_EQ(q.slots.size(), c.waiting.size()) << c.what;
    }
    PlayNowQueue q;
    ASSERT_TRUE(queueAdd(q, {1, 1500, 0, 0, 0}));
    EXPECT_FALSE(queueAdd(q, {1, 1700, 0, 0, 0}));  // one place each
    ASSERT_TRUE(queueAdd(q, {2, 1500, 0, 0, 9000}));
    // Expiry goes by the last poll, not by the time of joining. Both joined at 0, but at 10500
    // player 1 has been silent for 10500 ms and goes, while player 2 polled 1500 ms ago and stays.
    queueExpire(q, 10500, PlayNowRules{});
    EXPECT_EQ(queueFind(q, 1), nullptr);
    EXPECT_NE(queueFind(q, 2), nullptr);
}

TEST(PlayNowQueue, TheSweepPairsClosestFirst) {
    PlayNowQueue q;
    const double ratings[] = {1500, 1540, 1550, 1700, 1790, 2100};
    for (int i = 0; i < 6; ++i) queueAdd(q, {i + 1, ratings[i], 0, 0, 0});
    // The gaps between neighbours are 40, 10, 150, 90 and 310. The 10 goes first and takes 1540
    // away from 1500, whose nearest is then 1700, 200 points off. The 90 makes the second pair,
    // which leaves 1500 and 2100.
    auto pairs = queueSweep(q, 0, PlayNowRules{});
    ASSERT_EQ(pairs.size(), 2u);
    EXPECT_EQ(pairs[0].first.player, 2);  // 1540 and 1550 before 1500 and 1540
    EXPECT_EQ(pairs[0].second.player, 3);
    EXPECT_EQ(pairs[1].first.player, 4);
    EXPECT_EQ(pairs[1].second.player, 5);
    // The pairs left the queue; the rest wait on until their gaps widen.
    EXPECT_EQ(q.slots.size(), 2u);
    EXPECT_TRUE(queueSweep(q, 10000, PlayNowRules{}).empty());
    // The polls are brought up to the new time, or both players would count as gone after 61
    // seconds of silence and the sweep could not show that the long wait bridges their 600 points.
    for (auto& [player, slot] : q.slots) slot.entry.polledMs = 61000;
    pairs = queueSweep(q, 61000, PlayNowRules{});
    ASSERT_EQ(pairs.size(), 1u);
    EXPECT_TRUE(q.slots.empty());
}

class PlayNow : public testing::TestWithParam<bool> {
protected:
    ServerProcess server;
    // Rated games of two turns by default: a game is played out in two shots.
    void start(int turns = 2, int turnSeconds = 600) {
        // GTEST_SKIP returns from this helper alone, so a test has to check IsSkipped() right
        // after start() or it would go on without a server.
        if (GetParam() && !getenv("TROKA_TEST_PG")) GTEST_SKIP() << "TROKA_TEST_PG is not set";
        server.db = freshDatabase(GetParam());
        ASSERT_FALSE(server.db.empty());
        server.extra = {"--rate-address", "0", "--rate-player", "0", "--rated-turns", std::to_string(turns),
                        "--rated-turn-seconds", std::to_string(turnSeconds)};
        ASSERT_TRUE(server.start());
    }
    int port() const { return server.port; }
    Response ask(const char* method, const std::string& path, const Account& a) { return call(port(), method, path, "", a.auth()); }
    // Asks without an account, so every use also shows that a game can be read by anyone who has
    // its code.
    GameInfo info(const std::string& code) {
        GameInfo g;
        Response r = call(port(), "GET", "/api/games/" + code);
        EXPECT_TRUE(parseGameInfo(r.body, &g)) << r.body;
        return g;
    }
    // Two players paired through the queue; the game's code.
    std::string pair(const Account& a, const Account& b) {
        // The queue must be empty of others here: the first ask waits (202) and the second
        // completes the pair (200). If that fails the code comes back empty, which callers check
        // before they use it.
        EXPECT_EQ(ask("POST", "/api/play-now", a).status, 202);
        Response paired = ask("POST", "/api/play-now", b);
        EXPECT_EQ(paired.status, 200) << paired.body;
        return paired.js().value("code", "");
    }
    // The pointer leads into g.history, so it holds only while `g` lives and is not assigned
    // again. It is null for a game with no end event.
    const GameEvent* endOf(const GameInfo& g) {
        for (const GameEvent& e : g.history)
            if (e.type == "end") return &e;
        return nullptr;
    }
};

TEST_P(PlayNow, PlayersAskingTogetherMeetAndOneWhoLeftIsNeverPaired) {
    start();
    if (IsSkipped()) return;
    Account ann = newPlayer(port(), "Ann"), bob = newPlayer(port(), "Bob"), cy = newPlayer(port(), "Cy.");
    // Ann waits, then leaves: Bob, asking after her, waits alone.
    Response waiting = ask("POST", "/api/play-now", ann);
    EXPECT_EQ(waiting.status, 202);
    EXPECT_EQ(waiting.js(), (json{{"state", "waiting"}, {"waited", 0}, {"queue", 1}}));
    EXPECT_EQ(ask("POST", "/api/play-now", ann).js()["queue"], 1);  // no second place
    EXPECT_EQ(ask("DELETE", "/api/play-now", ann).js(), (json{{"state", "none"}}));
    EXPECT_EQ(ask("GET", "/api/play-now", ann).js(), (json{{"state", "none"}}));
    EXPECT_EQ(ask("POST", "/api/play-now", bob).status, 202);
    EXPECT_EQ(ask("GET", "/api/play-now", bob).js()["state"], "waiting");
    // Bob leaves too, so that the two asks below start from an empty queue and neither can be
    // answered by an old place in it.
    EXPECT_EQ(ask("DELETE", "/api/play-now", bob).status, 200);

    // Bob and Cy ask at the same moment: one game for both.
    Response asked[2];
    // Each thread writes its own element of `asked`, and neither is read before the join, so no
    // lock is needed.
    std::thread other([&] { asked[1] = ask("POST", "/api/play-now", cy); });
    asked[0] = ask("POST", "/api/play-now", bob);
    other.join();
    std::string code;
    // Which ask arrives second is up to chance, and that one gets the 200 with the code. The
    // states read afterwards must name the same game for both players.
    for (int i = 0; i < 2 && code.empty(); ++i)
        if (asked[i].status == 200) code = asked[i].js()["code"];
    ASSERT_FALSE(code.empty()) << asked[0].body << asked[1].body;
    for (const Account* a : {&bob, &cy}) {
        json state = ask("GET", "/api/play-now", *a).js();
        EXPECT_EQ(state, (json{{"state", "paired"}, {"code", code}}));
    }
    GameInfo g = info(code);
    EXPECT_TRUE(g.rated);
    EXPECT_EQ(g.status, "running");
    EXPECT_EQ(g.players, 2);
    EXPECT_EQ(g.turnSeconds, 600);
    EXPECT_TRUE((g.names[1] == "Bob" && g.names[2] == "Cy.") || (g.names[1] == "Cy." && g.names[2] == "Bob"));
    // One rated game at a time; spectators see it by its code.
    Response again = ask("POST", "/api/play-now", cy);
    EXPECT_EQ(again.status, 409);
    EXPECT_EQ(again.js()["code"], code);
    EXPECT_EQ(ask("GET", "/api/play-now", ann).js()["state"], "none");
    EXPECT_EQ(call(port(), "GET", "/api/play-now").status, 401);
}

TEST_P(PlayNow, ARatedGameMovesBothRatingsOnceAndARematchTurnsTheSeats) {
    start();
    if (IsSkipped()) return;
    Account ann = newPlayer(port(), "Ann"), bob = newPlayer(port(), "Bob");
    std::string code = pair(ann, bob);
    ASSERT_FALSE(code.empty());
    EXPECT_EQ(ask("POST", "/api/games/" + code + "/rematch", ann).status, 409);  // not over yet
    // Opened before the first shot, so that the end event is sent while the stream is listening.
    EventStream events;
    ASSERT_TRUE(events.open(port(), "/api/games/" + code + "/events"));
    GameInfo g = info(code);
    std::string last, lastShot;
    for (int shot = 0; shot < 2; ++shot) {
        // The server decides who sits where, so the player to shoot is read anew before each shot.
        g = info(code);
        const Account& who = g.names[g.current] == "Ann" ? ann : bob;
        lastShot = json{{"shot", shot}, {"side", 0}, {"position", shot + 3}}.dump();
        Response played = call(port(), "POST", "/api/games/" + code + "/shots", lastShot, who.auth());
        ASSERT_EQ(played.status, 200) << played.body;
        last = played.body;
        // Body and authorization travel in one string and are cut apart again at "Bearer ", which
        // cannot occur in a body made of three numbers.
        lastShot += who.auth();
    }
    json end = events.next("end");
    ASSERT_TRUE(end.is_object());
    ASSERT_EQ(end["ratings"].size(), 2u) << end.dump();
    g = info(code);
    ASSERT_EQ(g.status, "ended");
    const GameEvent* e = endOf(g);
    ASSERT_NE(e, nullptr);
    ASSERT_EQ(e->ratings.size(), 2u);
    for (const RatingChange& r : e->ratings) {
        EXPECT_EQ(r.name, g.names[r.seat]);
        EXPECT_EQ(r.before, 1500);
        EXPECT_TRUE(r.provisional);
        // Winner 0 is a draw, which between equal newcomers moves nothing. Otherwise the winner's
        // seat must end above 1500 and the other must not.
        if (e->winner == 0) EXPECT_EQ(r.after, 1500);
        else EXPECT_EQ(r.after > 1500, r.seat == e->winner) << r.seat;
    }
    // The end seen again (the last shot retried; the end processed once more)
    // moves nothing.
    std::string shotBody = lastShot.substr(0, lastShot.find("Bearer "));
    std::string shooter = lastShot.substr(shotBody.size());
    // The game is over by now, yet the retry gets the first answer back word for word instead of a
    // refusal.
    Response retried = call(port(), "POST", "/api/games/" + code + "/shots", shotBody, shooter);
    EXPECT_EQ(retried.status, 200);
    EXPECT_EQ(retried.body, last);
    {
        Db db;
        std::string error;
        ASSERT_TRUE(dbOpen(db, server.db, false, error)) << error;
        Result id = dbQuery(db, "SELECT id FROM games WHERE code = ?", {P(code)});
        ASSERT_TRUE(id.ok && !id.rows.empty());
        std::vector<RatedSeat> seats{{1, g.names[1] == "Ann" ? ann.id : bob.id, g.names[1], false},
                                     {2, g.names[2] == "Ann" ? ann.id : bob.id, g.names[2], false}};
        std::vector<RatingChange> again;
        ASSERT_TRUE(dbBegin(db));
        // Called directly with the same game id, it must succeed and hand back the changes made
        // the first time, not new ones worked out from the moved ratings. The count of 1 game
        // below confirms that nothing was added.
        EXPECT_TRUE(rateGame(db, id.rows[0].integer(0), seats, e->winner, 1, again));
        ASSERT_TRUE(dbCommit(db));
        EXPECT_EQ(again, e->ratings);
        dbClose(db);
    }
    json board = call(port(), "GET", "/api/ratings", "", ann.auth()).js();
    ASSERT_EQ(board["top"].size(), 2u) << board.dump();
    EXPECT_EQ(board["you"]["name"], "Ann");
    EXPECT_EQ(board["you"]["games"], 1);
    // Asked for as "ann" though the name is "Ann": the lookup ignores case.
    json annPage = call(port(), "GET", "/api/players/ann").js();
    EXPECT_EQ(annPage["games"], 1);
    ASSERT_EQ(annPage["recent"].size(), 1u);
    EXPECT_EQ(annPage["recent"][0]["code"], code);
    EXPECT_EQ(annPage["recent"][0]["opponent"], "Bob");
    for (const RatingChange& r : e->ratings)
        if (r.name == "Ann") {
            EXPECT_EQ(annPage["rating"], r.after);
            EXPECT_EQ(annPage["recent"][0]["change"], r.after - r.before);
            EXPECT_EQ(annPage["recent"][0]["result"], e->winner == 0 ? "draw" : e->winner == r.seat ? "win" : "loss");
        }
    EXPECT_EQ(call(port(), "GET", "/api/players/nobody").status, 404);

    // Rematch: asked by one, made by the other, the seats turned round.
    Account cy = newPlayer(port(), "Cy.");
    EXPECT_EQ(ask("POST", "/api/games/" + code + "/rematch", cy).status, 403);
    Response first = ask("POST", "/api/games/" + code + "/rematch", ann);
    EXPECT_EQ(first.status, 202);
    EXPECT_EQ(first.js(), (json{{"state", "asked"}}));
    // Asking twice is harmless and sends no second event. If it did, the next rematch event read
    // after Bob's ask would carry Ann's seat.
    EXPECT_EQ(ask("POST", "/api/games/" + code + "/rematch", ann).status, 202);
    json askedEvent = events.next("rematch");
    ASSERT_TRUE(askedEvent.is_object());
    EXPECT_EQ(askedEvent["seat"], g.names[1] == "Ann" ? 1 : 2);
    Response made = ask("POST", "/api/games/" + code + "/rematch", bob);
    ASSERT_EQ(made.status, 200) << made.body;
    std::string next = made.js()["code"];
    // Bob's ask, then the new game.
    EXPECT_EQ(events.next("rematch")["seat"], g.names[1] == "Bob" ? 1 : 2);
    EXPECT_EQ(events.next("rematch")["code"], next);
    // Once the rematch exists, a late ask gets its code rather than opening another game.
    EXPECT_EQ(ask("POST", "/api/games/" + code + "/rematch", ann).js()["code"], next);
    GameInfo n = info(next);
    EXPECT_TRUE(n.rated);
    EXPECT_EQ(n.status, "running");
    EXPECT_EQ(n.names[1], g.names[2]);
    EXPECT_EQ(n.names[2], g.names[1]);
    // The rematch is rated and running, so it bars Ann from the queue as a paired game would.
    EXPECT_EQ(ask("POST", "/api/play-now", ann).status, 409);

    // A banned player leaves the boards.
    ASSERT_EQ(system((std::string(TROKA_SERVER_BINARY) + " ban ann --db '" + server.db + "' >/dev/null").c_str()), 0);
    EXPECT_EQ(call(port(), "GET", "/api/players/Ann").status, 404);
    EXPECT_EQ(call(port(), "GET", "/api/ratings").js()["top"].size(), 1u);
}

TEST_P(PlayNow, APlayerReplacedByTheComputerLoses) {
    // Six turns give each player three, just enough for Bob's three time-outs, and turns of one
    // second keep the wait short.
    start(6, 1);
    if (IsSkipped()) return;
    Account ann = newPlayer(port(), "Ann"), bob = newPlayer(port(), "Bob");
    std::string code = pair(ann, bob);
    ASSERT_FALSE(code.empty());
    // Ann plays at once; Bob never does, and times out three times.
    GameInfo g;
    // The bound keeps a game that never ends from hanging the test: 400 rounds of 50 ms are about
    // 20 seconds of sleep, after which the status check fails.
    for (int guard = 0; guard < 400; ++guard) {
        Response r = call(port(), "GET", "/api/games/" + code);
        ASSERT_TRUE(parseGameInfo(r.body, &g));
        if (g.status == "ended") break;
        if (g.names[g.current] == "Ann" && !g.computer[g.current]) {
            // The shot number comes from the server's answer, because Bob's missed turns move the
            // game on as well and a count kept here would fall behind.
            json shot{{"shot", r.js()["shot"]}, {"side", 1}, {"position", 5}};
            call(port(), "POST", "/api/games/" + code + "/shots", shot.dump(), ann.auth());
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    ASSERT_EQ(g.status, "ended");
    int bobSeat = g.names[1] == "Bob" ? 1 : 2;
    EXPECT_TRUE(g.computer[bobSeat]);
    const GameEvent* e = endOf(g);
    ASSERT_NE(e, nullptr);
    ASSERT_EQ(e->ratings.size(), 2u);
    // Bob's rating must fall and Ann's must not, whatever the score was when the game ended.
    for (const RatingChange& r : e->ratings) EXPECT_EQ(r.after < r.before, r.seat == bobSeat) << r.name;
    // A seat the computer took asks for no rematch.
    EXPECT_EQ(ask("POST", "/api/games/" + code + "/rematch", bob).status, 403);
}

// False runs the suite on SQLite, true on PostgreSQL, and the lambda puts the backend's name into
// the test's name.
INSTANTIATE_TEST_SUITE_P(Db, PlayNow, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& p) { return p.param ? "Postgres" : "Sqlite"; });

}  // namespace
