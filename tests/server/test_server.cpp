// troka-server as a process on a real database, over HTTP.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "client.h"
#include "core/checkvalue.h"
#include "core/replaycodec.h"
#include "core/rules.h"
#include "protocol/events.h"
#include "server/app.h"

namespace {


uint64_t seedOf(const std::string& bytes) {
    Replay replay;
    char why[200];
    EXPECT_TRUE(decodeReplay(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &replay, why, sizeof why));
    return replay.header.seed;
}

// Pins today's daily seed to a golden replay's, the one way a test can hold
// a game played on that day's board.
void pinDailySeed(const std::string& dbUrl, const std::string& day, uint64_t seed) {
    Db db;
    std::string error;
    ASSERT_TRUE(dbOpen(db, dbUrl, false, error)) << error;
    ASSERT_TRUE(dbQuery(db, "INSERT INTO settings (name, value) VALUES (?, ?)", {P("daily_seed:" + day), P(std::to_string(seed))}).ok);
    dbClose(db);
}

// Rebuilds a finished or running game from its history with the core alone:
// every check value must match, and the end's scores.
void expectHistoryReplays(const json& game) {
    RulesState s{};
    bool started = false;
    for (const json& e : game["history"]) {
        std::string type = e["type"];
        if (type == "start") {
            s = newGame(startUpState().board, e["seed"].get<uint64_t>(), e["players"], e["turns"]);
            EXPECT_EQ(stateCheckValue(s), e["check"].get<uint32_t>());
            EXPECT_EQ(s.currentPlayer, e["first"].get<int>());
            started = true;
        } else if (type == "shot" || type == "timeout") {
            ASSERT_TRUE(started);
            EXPECT_EQ(e["seat"].get<int>(), s.currentPlayer) << e.dump();
            s = playTurn(s, (ShooterSide)e["side"].get<int>(), e["position"]).after;
            EXPECT_EQ(stateCheckValue(s), e["check"].get<uint32_t>()) << e.dump();
        } else if (type == "end") {
            for (int i = 0; i < s.playerCount; ++i) EXPECT_EQ(e["scores"][i].get<int>(), s.scores[i + 1]);
        }
    }
}

class Server : public testing::TestWithParam<bool> {
protected:
    ServerProcess server;
    void SetUp() override {
        if (GetParam() && !getenv("TROKA_TEST_PG")) GTEST_SKIP() << "TROKA_TEST_PG is not set";
        server.db = freshDatabase(GetParam());
        ASSERT_FALSE(server.db.empty());
        // Daily games are sent live here as fast as the test goes.
        server.extra = {"--rate-address", "0", "--rate-player", "0", "--daily-pace", "1000"};
        ASSERT_TRUE(server.start());
    }
    int port() const { return server.port; }
    json game(const std::string& code) { return call(port(), "GET", "/api/games/" + code).js(); }
};

TEST_P(Server, OnlineGameOfThreeWithATimedOutSeatTakenOverByTheComputer) {
    Account a = newPlayer(port(), "Ann"), b = newPlayer(port(), "Bob"), c = newPlayer(port(), "Cy.");
    Response made = call(port(), "POST", "/api/games", json{{"players", 3}, {"turns", 12}, {"turnSeconds", 2}}.dump(), a.auth());
    ASSERT_EQ(made.status, 201) << made.body;
    std::string code = made.js()["code"];
    EventStream events;
    ASSERT_TRUE(events.open(port(), "/api/games/" + code + "/events"));
    EXPECT_EQ(call(port(), "POST", "/api/games/" + code + "/join", "", b.auth()).status, 200);
    EXPECT_EQ(call(port(), "POST", "/api/games/" + code + "/join", "", c.auth()).status, 200);
    json start = events.next("start");
    ASSERT_TRUE(start.is_object());
    // A full game refuses a fourth.
    Account d = newPlayer(port(), "Dee");
    EXPECT_EQ(call(port(), "POST", "/api/games/" + code + "/join", "", d.auth()).status, 409);

    // Ann and Bob play at once; Cy never does, and is replaced after three timeouts.
    std::map<int, Account> bySeat = {{1, a}, {2, b}, {3, c}};
    int timeouts = 0;
    bool retried = false;
    for (int guard = 0; guard < 200; ++guard) {
        json g = game(code);
        if (g["status"] == "ended") break;
        int seat = g["current"];
        int64_t shot = g["shot"];
        if (seat == 3) {
            json t = events.next("timeout", 30);
            ASSERT_TRUE(t.is_object()) << "no timeout came";
            EXPECT_EQ(t["seat"], 3);
            EXPECT_EQ(t["computer"], true);
            ++timeouts;
            continue;
        }
        // Another seat's shot is refused, and so is a place off the board.
        Account other = bySeat[seat == 1 ? 2 : 1];
        json body{{"shot", shot}, {"side", (int)(shot % 4)}, {"position", (int)(shot % 10) + 1}};
        EXPECT_EQ(call(port(), "POST", "/api/games/" + code + "/shots", body.dump(), other.auth()).status, 403);
        Response played = call(port(), "POST", "/api/games/" + code + "/shots", body.dump(), bySeat[seat].auth());
        ASSERT_EQ(played.status, 200) << played.body;
        if (!retried) {
            // The answer lost on the way: the same shot again gets the same answer, played once.
            Response again = call(port(), "POST", "/api/games/" + code + "/shots", body.dump(), bySeat[seat].auth());
            EXPECT_EQ(again.status, 200);
            EXPECT_EQ(again.body, played.body);
            json moved = body;
            moved["position"] = body["position"].get<int>() % 10 + 1;
            EXPECT_EQ(call(port(), "POST", "/api/games/" + code + "/shots", moved.dump(), bySeat[seat].auth()).status, 409);
            retried = true;
        }
    }
    EXPECT_EQ(timeouts, 3);
    json end = events.next("end", 30);
    ASSERT_TRUE(end.is_object());
    json g = game(code);
    EXPECT_EQ(g["status"], "ended");
    EXPECT_EQ(g["seats"][2]["computer"], true);
    int replaced = 0, computerShots = 0, shotsBySeat3 = 0;
    for (const json& e : g["history"]) {
        if (e["type"] == "replaced") {
            ++replaced;
            EXPECT_EQ(e["seat"], 3);
        }
        if (e["type"] == "shot" && e.value("computer", false)) {
            ++computerShots;
            EXPECT_EQ(e["seat"], 3);
        }
        if (e["type"] == "shot" && e["seat"] == 3 && !e.value("computer", false)) ++shotsBySeat3;
    }
    EXPECT_EQ(replaced, 1);
    EXPECT_EQ(shotsBySeat3, 0);
    expectHistoryReplays(g);
    // The game reads the server's answer as the protocol has it.
    GameInfo info;
    ASSERT_TRUE(parseGameInfo(g.dump(), &info));
    EXPECT_EQ(info.status, "ended");
    EXPECT_EQ(info.names[2], "Bob");
    EXPECT_TRUE(info.computer[3]);
    ASSERT_EQ(info.history.size(), g["history"].size());
    EXPECT_EQ(info.history.back().scores, end["scores"].get<std::vector<int32_t>>());
    // Every event once, in order, on the stream as in the history.
    EventStream replay;
    ASSERT_TRUE(replay.open(port(), "/api/games/" + code + "/events", "0"));
    for (const json& e : g["history"]) EXPECT_EQ(replay.next(""), e);
    // The results in everybody's list of games.
    json mine = call(port(), "GET", "/api/my/games", "", c.auth()).js();
    ASSERT_EQ(mine["games"].size(), 1u);
    EXPECT_EQ(mine["games"][0]["scores"], end["scores"]);
}

TEST_P(Server, DailySubmissionsAreVerifiedAndRankedOncePerDay) {
    std::string honest = readFile(Replays + "fixed-timer.replay");
    std::string day = call(port(), "GET", "/api/daily").js()["date"];
    pinDailySeed(server.db, day, seedOf(honest));
    Account a = newPlayer(port(), "Ann"), b = newPlayer(port(), "Bob");

    Response early = call(port(), "POST", "/api/daily/submit", honest, a.auth());
    EXPECT_EQ(early.status, 422);
    EXPECT_NE(early.body.find("start"), std::string::npos);
    json first = call(port(), "POST", "/api/daily/start", "", a.auth()).js();
    EXPECT_EQ(first["ranked"], true);
    EXPECT_EQ(first["seed"].get<uint64_t>(), seedOf(honest));
    EXPECT_EQ(call(port(), "POST", "/api/daily/start", "", a.auth()).js()["ranked"], false);
    ASSERT_TRUE(sendDailyPoints(port(), a.auth(), honest));

    Response wrongSeed = call(port(), "POST", "/api/daily/submit", readFile(Replays + "relative-timer.replay"), a.auth());
    EXPECT_EQ(wrongSeed.status, 422);
    EXPECT_NE(wrongSeed.body.find("seed"), std::string::npos) << wrongSeed.body;
    // The right seed dealt over another board than the start-up one: a board of its own.
    Replay elsewhere;
    char why[200];
    ASSERT_TRUE(decodeReplay(reinterpret_cast<const uint8_t*>(honest.data()), honest.size(), &elsewhere, why, sizeof why));
    elsewhere.header.previousBoard[3][4] = elsewhere.header.previousBoard[3][4] % 6 + 1;
    std::vector<uint8_t> moved = encodeReplay(elsewhere);
    Response otherBoard = call(port(), "POST", "/api/daily/submit", std::string(moved.begin(), moved.end()), a.auth());
    EXPECT_EQ(otherBoard.status, 422);
    EXPECT_EQ(otherBoard.js()["error"], "not the daily board");
    // The right seed, but the game's own check values altered, and sent live
    // so: the verifier says no.
    std::string tampered = honest;
    tampered.back() ^= 0x5a;
    Account eve = newPlayer(port(), "Eve");
    call(port(), "POST", "/api/daily/start", "", eve.auth());
    ASSERT_TRUE(sendDailyPoints(port(), eve.auth(), tampered));
    Response forged = call(port(), "POST", "/api/daily/submit", tampered, eve.auth());
    EXPECT_EQ(forged.status, 422);
    EXPECT_NE(forged.body.find("verify"), std::string::npos) << forged.body;

    Response ranked = call(port(), "POST", "/api/daily/submit", honest, a.auth());
    ASSERT_EQ(ranked.status, 201) << ranked.body;
    EXPECT_EQ(ranked.js()["rank"], 1);
    EXPECT_EQ(ranked.js()["of"], 1);
    EXPECT_EQ(ranked.js()["score"], 37);  // what the game counted, not what anyone said
    Response second = call(port(), "POST", "/api/daily/submit", honest, a.auth());
    EXPECT_EQ(second.status, 200);
    EXPECT_EQ(second.js()["ranked"], false);

    // Ann's game is Ann's: Bob's copy of it is no entry.
    call(port(), "POST", "/api/daily/start", "", b.auth());
    ASSERT_TRUE(sendDailyPoints(port(), b.auth(), honest));
    EXPECT_EQ(call(port(), "POST", "/api/daily/submit", honest, b.auth()).status, 409);
    json board = call(port(), "GET", "/api/daily/board?date=" + day, "", a.auth()).js();
    ASSERT_EQ(board["entries"].size(), 1u);
    EXPECT_EQ(board["entries"][0]["name"], "Ann");
    EXPECT_EQ(board["you"]["rank"], 1);
    int64_t replayId = board["entries"][0]["replay"];
    Response bytes = call(port(), "GET", "/api/replays/" + std::to_string(replayId), "", a.auth());
    EXPECT_EQ(bytes.body, honest);
    Response watch = call(port(), "GET", "/r/" + std::to_string(replayId));
    EXPECT_EQ(watch.status, 302);
    EXPECT_EQ(watch.location, "/?replay=/api/replays/" + std::to_string(replayId));
    EXPECT_EQ(call(port(), "GET", "/api/daily").body.find("seed"), std::string::npos);

    // The board was read, so it is held ready; a ban by the command (another
    // process) still takes Ann off it.
    ASSERT_EQ(system((std::string(TROKA_SERVER_BINARY) + " ban ann --db '" + server.db + "' >/dev/null").c_str()), 0);
    json after;
    for (int i = 0; i < 250; ++i) {
        after = call(port(), "GET", "/api/daily/board?date=" + day).js();
        if (after["entries"].empty()) break;
        usleep(20000);
    }
    EXPECT_TRUE(after["entries"].empty());
}

TEST_P(Server, RecordBoardsKeepEachPlayersVerifiedBest) {
    Account a = newPlayer(port(), "Ann");
    auto submit = [&](const char* file, std::map<std::string, bool> want, int status = 201) {
        Response r = call(port(), "POST", "/api/records/submit", readFile(Replays + file), a.auth());
        ASSERT_EQ(r.status, status) << file << ": " << r.body;
        std::map<std::string, bool> best;
        json answer = r.js();
        for (auto& b : answer["boards"]) best[b["board"]] = b["best"];
        EXPECT_EQ(best, want) << file;
    };
    submit("fixed-timer.replay", {{"high-score", true}, {"fixed-timer", true}});
    // No-Miss's 12 is its own board's best, not above the 37 of the Fixed Timer game.
    submit("no-miss.replay", {{"high-score", false}, {"no-miss", true}});
    // Beyond no best: nothing is stored, not even the replay.
    submit("fixed-timer.replay", {{"high-score", false}, {"fixed-timer", false}}, 200);
    EXPECT_EQ(call(port(), "GET", "/api/replays/3").status, 404);
    json high = call(port(), "GET", "/api/records/high-score").js();
    ASSERT_EQ(high["entries"].size(), 1u);
    EXPECT_EQ(high["entries"][0]["value"], 37);
    EXPECT_EQ(call(port(), "GET", "/api/records/no-miss").js()["entries"][0]["value"], 12);
    // A hinted game, a challenge and Multi-Player set none here.
    for (const char* file : {"relative-timer.replay", "challenge-09.replay", "multi-player.replay"})
        EXPECT_EQ(call(port(), "POST", "/api/records/submit", readFile(Replays + file), a.auth()).status, 422) << file;
    EXPECT_EQ(call(port(), "GET", "/api/records/nonsense").status, 404);
}

TEST_P(Server, KilledRightAfterAcknowledgedWritesLosesNothingAndTheClockCarriesOn) {
    Account a = newPlayer(port(), "Ann"), b = newPlayer(port(), "Bob");
    std::string honest = readFile(Replays + "fixed-timer.replay");
    std::string day = call(port(), "GET", "/api/daily").js()["date"];
    pinDailySeed(server.db, day, seedOf(honest));
    call(port(), "POST", "/api/daily/start", "", a.auth());
    ASSERT_TRUE(sendDailyPoints(port(), a.auth(), honest));
    ASSERT_EQ(call(port(), "POST", "/api/daily/submit", honest, a.auth()).status, 201);
    std::string code = call(port(), "POST", "/api/games", json{{"players", 2}, {"turns", 6}, {"turnSeconds", 3}}.dump(), a.auth())
                           .js()["code"];
    ASSERT_EQ(call(port(), "POST", "/api/games/" + code + "/join", "", b.auth()).status, 200);
    json g = game(code);
    Account first = g["current"] == 1 ? a : b;
    Response shot = call(port(), "POST", "/api/games/" + code + "/shots",
                         json{{"shot", 0}, {"side", 0}, {"position", 5}}.dump(), first.auth());
    ASSERT_EQ(shot.status, 200);
    json before = game(code);
    server.kill9();

    ASSERT_TRUE(server.start());
    json after = game(code);
    EXPECT_EQ(after["history"], before["history"]);
    json board = call(port(), "GET", "/api/daily/board?date=" + day).js();
    ASSERT_EQ(board["entries"].size(), 1u);
    EXPECT_EQ(board["entries"][0]["score"], 37);
    // Nobody plays: the stored deadline runs out on the new process.
    EventStream events;
    ASSERT_TRUE(events.open(port(), "/api/games/" + code + "/events", std::to_string(before["events"].get<int>())));
    json t = events.next("timeout", 30);
    ASSERT_TRUE(t.is_object());
    EXPECT_EQ(t["seat"], before["current"]);
    EXPECT_EQ(t["n"], before["events"].get<int>() + 1);
    EXPECT_EQ(call(port(), "POST", "/api/players", json{{"name", "ann"}}.dump()).status, 409);  // still taken
}

// A game stored by an older server (its state as this machine's bytes) is
// rewritten at start-up and plays on to its end.
TEST_P(Server, AGameStoredInTheOldFormPlaysOnAfterTheMigration) {
    Account a = newPlayer(port(), "Ann"), b = newPlayer(port(), "Bob");
    Response made = call(port(), "POST", "/api/games", json{{"players", 2}, {"turns", 3}, {"turnSeconds", 600}}.dump(), a.auth());
    ASSERT_EQ(made.status, 201) << made.body;
    std::string code = made.js()["code"];
    ASSERT_EQ(call(port(), "POST", "/api/games/" + code + "/join", "", b.auth()).status, 200);
    server.stop();
    {
        Db db;
        std::string error;
        ASSERT_TRUE(dbOpen(db, server.db, false, error)) << error;
        Result r = dbQuery(db, "SELECT state FROM games WHERE code = ?", {P(code)});
        ASSERT_TRUE(r.ok && r.rows.size() == 1u);
        ASSERT_EQ(r.rows[0][0].size(), RulesStateBytes);
        RulesState state;
        getRulesState(reinterpret_cast<const uint8_t*>(r.rows[0][0].data()), state);
        std::string old(reinterpret_cast<const char*>(&state), sizeof state);
        ASSERT_TRUE(dbQuery(db, "UPDATE games SET state = ? WHERE code = ?", {PBlob(old), P(code)}).ok);
        ASSERT_TRUE(dbQuery(db, "DELETE FROM schema_version WHERE version = 2").ok);
        dbClose(db);
    }
    ASSERT_TRUE(server.start());
    std::map<int, Account> bySeat = {{1, a}, {2, b}};
    for (int guard = 0; guard < 50; ++guard) {
        json g = game(code);
        ASSERT_TRUE(g.is_object()) << "the game did not load";
        if (g["status"] == "ended") break;
        int64_t shot = g["shot"];
        json body{{"shot", shot}, {"side", (int)(shot % 4)}, {"position", (int)(shot % 10) + 1}};
        Response played = call(port(), "POST", "/api/games/" + code + "/shots", body.dump(), bySeat[g["current"]].auth());
        ASSERT_EQ(played.status, 200) << played.body;
    }
    json g = game(code);
    EXPECT_EQ(g["status"], "ended");
    expectHistoryReplays(g);
}

INSTANTIATE_TEST_SUITE_P(Db, Server, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& i) { return i.param ? "Postgres" : "Sqlite"; });

TEST(ServerPostgres, AShotPostedToOneServerReachesAStreamOfAnother) {
    if (!getenv("TROKA_TEST_PG")) GTEST_SKIP() << "TROKA_TEST_PG is not set";
    ServerProcess one, two;
    one.db = two.db = freshDatabase(true);
    one.extra = two.extra = {"--rate-address", "0", "--rate-player", "0"};
    ASSERT_TRUE(one.start());
    ASSERT_TRUE(two.start());
    Account a = newPlayer(one.port, "Ann"), b = newPlayer(two.port, "Bob");
    std::string code = call(one.port, "POST", "/api/games", json{{"players", 2}, {"turns", 4}, {"turnSeconds", 600}}.dump(), a.auth())
                           .js()["code"];
    EventStream watch;
    ASSERT_TRUE(watch.open(two.port, "/api/games/" + code + "/events"));
    ASSERT_EQ(call(two.port, "POST", "/api/games/" + code + "/join", "", b.auth()).status, 200);
    json start = watch.next("start");
    ASSERT_TRUE(start.is_object());
    Account first = start["first"] == 1 ? a : b;
    ASSERT_EQ(call(one.port, "POST", "/api/games/" + code + "/shots", json{{"shot", 0}, {"side", 1}, {"position", 3}}.dump(),
                   first.auth()).status, 200);
    json shot = watch.next("shot", 5);
    ASSERT_TRUE(shot.is_object());
    EXPECT_EQ(shot["side"], 1);
    EXPECT_EQ(shot["position"], 3);
}

// Every refusal the API has, each from its own request.
TEST(ServerRefusals, EachBadRequestGetsItsStatus) {
    ServerProcess server;
    server.db = freshDatabase(false);
    std::string site = tempDir();
    mkdir((site + "/site").c_str(), 0700);
    FILE* f = fopen((site + "/site/index.html").c_str(), "w");
    fputs("<html></html>", f);
    fclose(f);
    f = fopen((site + "/secret.txt").c_str(), "w");
    fputs("secret", f);
    fclose(f);
    ASSERT_EQ(symlink((site + "/secret.txt").c_str(), (site + "/site/escape.txt").c_str()), 0);
    server.extra = {"--rate-address", "0", "--rate-player", "0", "--site", site + "/site"};
    ASSERT_TRUE(server.start());
    int port = server.port;
    Account a = newPlayer(port, "Ann"), b = newPlayer(port, "Bob"), c = newPlayer(port, "Cy!");
    std::string code = call(port, "POST", "/api/games", json{{"players", 2}, {"turns", 4}, {"turnSeconds", 600}}.dump(), a.auth())
                           .js()["code"];
    ASSERT_EQ(call(port, "POST", "/api/games/" + code + "/join", "", b.auth()).status, 200);
    std::string shots = "/api/games/" + code + "/shots";
    Account wrong = a;
    wrong.secret[0] = wrong.secret[0] == '0' ? '1' : '0';
    std::string shot0 = json{{"shot", 0}, {"side", 0}, {"position", 1}}.dump();

    struct Case {
        const char* what;
        std::string method, target, body, auth;
        int status;
    } cases[] = {
        {"no credentials", "POST", "/api/daily/start", "", "", 401},
        {"a wrong secret", "POST", "/api/daily/start", "", wrong.auth(), 401},
        {"credentials of no shape", "POST", "/api/daily/start", "", "Bearer x", 401},
        {"a seat in another's game", "POST", shots, shot0, c.auth(), 403},
        {"no such game", "GET", "/api/games/ZZZZZZ", "", "", 404},
        {"no such endpoint", "POST", "/api/nothing", "{}", a.auth(), 404},
        {"no such replay", "GET", "/api/replays/999", "", "", 404},
        {"a taken name, in other letters", "POST", "/api/players", R"({"name":"ANN"})", "", 409},
        {"a shot number from the future", "POST", shots, json{{"shot", 5}, {"side", 0}, {"position", 1}}.dump(), "", 409},
        {"a game body over 4 KB", "POST", "/api/games", std::string(5000, ' '), a.auth(), 413},
        {"a replay over 256 KB", "POST", "/api/daily/submit", std::string(300 * 1024, 'x'), a.auth(), 413},
        {"not JSON", "POST", "/api/players", "{name", "", 400},
        {"JSON of the wrong shape", "POST", "/api/players", R"({"name":7})", "", 400},
        {"a name too short", "POST", "/api/players", R"({"name":"Al"})", "", 400},
        {"a name with a quote", "POST", "/api/players", R"({"name":"Al\"x"})", "", 400},
        {"a name with a trailing space", "POST", "/api/players", R"({"name":"Alex "})", "", 400},
        {"players out of range", "POST", "/api/games", R"({"players":7,"turns":4,"turnSeconds":30})", a.auth(), 400},
        {"a place off the board", "POST", shots, json{{"shot", 0}, {"side", 4}, {"position", 1}}.dump(), a.auth(), 400},
        {"a position past ten", "POST", shots, json{{"shot", 0}, {"side", 0}, {"position", 11}}.dump(), a.auth(), 400},
        {"a replay of nothing", "POST", "/api/records/submit", "not a replay", a.auth(), 422},
        {"a date of no shape", "GET", "/api/daily/board?date=2026-1-1", "", "", 400},
        {"a path out of the site", "GET", "/../secret.txt", "", "", 404},
        {"an escaped path out of the site", "GET", "/%2e%2e/secret.txt", "", "", 404},
        {"a link out of the site", "GET", "/escape.txt", "", "", 404},
    };
    json g = call(port, "GET", "/api/games/" + code).js();
    Account toPlay = g["current"] == 1 ? a : b;
    for (auto& c : cases) {
        std::string auth = c.auth;
        if (c.status == 409 && c.target == shots) auth = toPlay.auth();
        Response r = call(port, c.method, c.target, c.body, auth);
        EXPECT_EQ(r.status, c.status) << c.what << ": " << r.body;
    }
    Response page = call(port, "GET", "/");
    EXPECT_EQ(page.status, 200);
    EXPECT_EQ(page.type, "text/html; charset=utf-8");
    // Not HTTP at all.
    EXPECT_NE(rawExchange(port, "BLAH\r\n\r\n").find(" 400 "), std::string::npos);

    // A banned player is refused and off the boards.
    ASSERT_EQ(system((std::string(TROKA_SERVER_BINARY) + " ban bob --db " + server.db + " >/dev/null").c_str()), 0);
    EXPECT_EQ(call(port, "POST", "/api/daily/start", "", b.auth()).status, 403);
}

TEST(ServerRefusals, TooManyRequestsFromOneAddressOrPlayer) {
    ServerProcess server;
    server.db = freshDatabase(false);
    server.extra = {"--rate-address", "5", "--rate-player", "1"};
    ASSERT_TRUE(server.start());  // its readiness probe spends some of the burst
    Response last;
    for (int i = 0; i < 40 && last.status != 429; ++i) last = call(server.port, "GET", "/api/daily");
    EXPECT_EQ(last.status, 429);
    EXPECT_GE(std::atoi(last.retryAfter.c_str()), 1);

    ServerProcess perPlayer;
    perPlayer.db = freshDatabase(false);
    perPlayer.extra = {"--rate-address", "0", "--rate-player", "1"};
    ASSERT_TRUE(perPlayer.start());
    Account a = newPlayer(perPlayer.port, "Ann");
    last = Response{};
    for (int i = 0; i < 40 && last.status != 429; ++i) last = call(perPlayer.port, "POST", "/api/daily/start", "", a.auth());
    EXPECT_EQ(last.status, 429);
    // Another player is not held back by Ann.
    Account b = newPlayer(perPlayer.port, "Bob");
    EXPECT_EQ(call(perPlayer.port, "POST", "/api/daily/start", "", b.auth()).status, 200);
}

}  // namespace
