// The boards as a hostile client tries them: a copy of another player's
// game, a hinted daily, a header that lies about its values, a day's games
// fetched while the day is still being played.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>

#include "client.h"
#include "core/replaycodec.h"
#include "server/app.h"

namespace {


Replay decoded(const std::string& bytes) {
    Replay replay;
    char why[200];
    EXPECT_TRUE(decodeReplay(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &replay, why, sizeof why))
        << why;
    return replay;
}

std::string encoded(const Replay& replay) {
    std::vector<uint8_t> bytes = encodeReplay(replay);
    return std::string(bytes.begin(), bytes.end());
}

void sql(const std::string& dbUrl, const std::string& statement, const std::vector<Param>& params) {
    Db db;
    std::string error;
    ASSERT_TRUE(dbOpen(db, dbUrl, false, error)) << error;
    Result r = dbQuery(db, statement, params);
    EXPECT_TRUE(r.ok) << r.error;
    dbClose(db);
}

// Today's daily seed pinned to a golden game's.
std::string pinToday(int port, const std::string& dbUrl, const std::string& game) {
    std::string day = call(port, "GET", "/api/daily").js()["date"];
    sql(dbUrl, "INSERT INTO settings (name, value) VALUES (?, ?)",
        {P("daily_seed:" + day), P(std::to_string(decoded(game).header.seed))});
    return day;
}

// A verifier that says ok with the values given, whatever the file.
std::string fakeVerifier(const std::string& line) {
    std::string path = tempDir() + "/verifier";
    FILE* f = std::fopen(path.c_str(), "w");
    std::fprintf(f, "#!/bin/sh\necho '%s'\n", line.c_str());
    std::fclose(f);
    chmod(path.c_str(), 0755);
    return path;
}

class Boards : public testing::TestWithParam<bool> {
protected:
    ServerProcess server;
    void start(const std::vector<std::string>& extra = {}) {
        if (GetParam() && !getenv("TROKA_TEST_PG")) GTEST_SKIP() << "TROKA_TEST_PG is not set";
        server.db = freshDatabase(GetParam());
        ASSERT_FALSE(server.db.empty());
        // Check points as fast as the test sends them.
        server.extra = {"--rate-address", "0", "--rate-player", "0", "--daily-pace", "1000"};
        server.extra.insert(server.extra.end(), extra.begin(), extra.end());
        ASSERT_TRUE(server.start());
    }
    int port() const { return server.port; }
};

TEST_P(Boards, AGameBelongsToTheFirstPlayerWhoSentIt) {
    start();
    if (IsSkipped() || HasFatalFailure()) return;
    const std::string daily = readFile(Replays + "fixed-timer.replay");
    const std::string record = readFile(Replays + "no-miss.replay");
    pinToday(port(), server.db, daily);
    Account ann = newPlayer(port(), "Ann"), bob = newPlayer(port(), "Bob");
    call(port(), "POST", "/api/daily/start", "", ann.auth());
    call(port(), "POST", "/api/daily/start", "", bob.auth());

    // The same game with what the header says about it changed is still the same game.
    Replay relabelled = decoded(daily);
    std::snprintf(relabelled.header.gameVersion, sizeof relabelled.header.gameVersion, "9.9.9");
    relabelled.header.date += 86400;
    Replay relabelledRecord = decoded(record);
    std::snprintf(relabelledRecord.header.gameVersion, sizeof relabelledRecord.header.gameVersion, "0.0.1");
    relabelledRecord.header.date -= 3600;
    struct Case {
        const char* name;
        const char* path;
        std::string game, copy;
    } cases[] = {
        {"daily", "/api/daily/submit", daily, encoded(relabelled)},
        {"records", "/api/records/submit", record, encoded(relabelledRecord)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool daily = std::string(c.name) == "daily";
        if (daily) {
            ASSERT_TRUE(sendDailyPoints(port(), ann.auth(), c.game));
        }
        Response first = call(port(), "POST", c.path, c.game, ann.auth());
        ASSERT_EQ(first.status, 201) << first.body;
        for (const std::string& copy : {c.game, c.copy}) {
            if (daily) {
                ASSERT_TRUE(sendDailyPoints(port(), bob.auth(), copy));
            }
            Response again = call(port(), "POST", c.path, copy, bob.auth());
            EXPECT_EQ(again.status, 409) << again.body;
            EXPECT_EQ(again.js()["error"], "this game is already on the board");
        }
    }
    // Nor on another board: the daily's game sent for the records.
    EXPECT_EQ(call(port(), "POST", "/api/records/submit", daily, bob.auth()).status, 409);
    // The first player may send their own game to the record boards too.
    Response own = call(port(), "POST", "/api/records/submit", daily, ann.auth());
    EXPECT_EQ(own.status, 201) << own.body;
    json board = call(port(), "GET", "/api/daily/board").js();
    ASSERT_EQ(board["entries"].size(), 1u);
    EXPECT_EQ(board["entries"][0]["name"], "Ann");
}

TEST_P(Boards, ADaysGamesOpenToOthersOnlyOnceTheDayIsOver) {
    start();
    if (IsSkipped() || HasFatalFailure()) return;
    const std::string game = readFile(Replays + "fixed-timer.replay");
    std::string day = pinToday(port(), server.db, game);
    Account ann = newPlayer(port(), "Ann"), bob = newPlayer(port(), "Bob");
    call(port(), "POST", "/api/daily/start", "", ann.auth());
    ASSERT_TRUE(sendDailyPoints(port(), ann.auth(), game));
    Response sent = call(port(), "POST", "/api/daily/submit", game, ann.auth());
    ASSERT_EQ(sent.status, 201) << sent.body;
    std::string replay = "/api/replays/" + std::to_string(sent.js()["replay"].get<int64_t>());

    json board = call(port(), "GET", "/api/daily/board").js();
    ASSERT_EQ(board["entries"].size(), 1u);
    EXPECT_EQ(board["entries"][0]["open"], false);
    for (const std::string& who : {std::string(), bob.auth()}) {
        Response closed = call(port(), "GET", replay, "", who);
        EXPECT_EQ(closed.status, 403);
        EXPECT_GT(closed.js()["opens"].get<std::string>(), day) << closed.body;
        EXPECT_EQ(closed.js()["opens"], board["opens"]);
    }
    // The day's end plus the window of a game begun just before it.
    EXPECT_EQ(board["opens"].get<std::string>().substr(11), "00:15:00Z");
    Response mine = call(port(), "GET", replay, "", ann.auth());
    EXPECT_EQ(mine.status, 200);
    EXPECT_EQ(mine.body, game);

    // The same entry a day earlier: its day is over.
    sql(server.db, "UPDATE daily_entries SET day = ?", {P(std::string("2001-02-03"))});
    sql(server.db, "UPDATE settings SET name = ? WHERE name = ?", {P(std::string("daily_seed:2001-02-03")), P("daily_seed:" + day)});
    Response open = call(port(), "GET", replay);
    EXPECT_EQ(open.status, 200);
    EXPECT_EQ(open.body, game);
    json past = call(port(), "GET", "/api/daily/board?date=2001-02-03").js();
    ASSERT_EQ(past["entries"].size(), 1u);
    EXPECT_FALSE(past["entries"][0].contains("open"));
    EXPECT_FALSE(past.contains("opens"));

    // A record entry of a seed still being played shows it as well: closed too.
    Account carl = newPlayer(port(), "Carl");
    const std::string record = readFile(Replays + "no-miss.replay");
    Response kept = call(port(), "POST", "/api/records/submit", record, carl.auth());
    ASSERT_EQ(kept.status, 201) << kept.body;
    std::string recordReplay = "/api/replays/" + std::to_string(kept.js()["replay"].get<int64_t>());
    EXPECT_EQ(call(port(), "GET", recordReplay, "", bob.auth()).status, 200);
    pinToday(port(), server.db, record);
    EXPECT_EQ(call(port(), "GET", recordReplay, "", bob.auth()).status, 403);
    EXPECT_EQ(call(port(), "GET", recordReplay, "", carl.auth()).status, 200);
}

TEST_P(Boards, AGameStoredBeforeTheDigestsIsStillTheFirstPlayers) {
    start();
    if (IsSkipped() || HasFatalFailure()) return;
    const std::string game = readFile(Replays + "no-miss.replay");
    Account ann = newPlayer(port(), "Ann"), bob = newPlayer(port(), "Bob");
    ASSERT_EQ(call(port(), "POST", "/api/records/submit", game, ann.auth()).status, 201);
    // The database as it was before the digests.
    server.stop();
    sql(server.db, "DROP INDEX replays_digest", {});
    sql(server.db, "ALTER TABLE replays DROP COLUMN digest", {});
    sql(server.db, "DELETE FROM schema_version WHERE version = 3", {});
    ASSERT_TRUE(server.start());
    Response copy = call(port(), "POST", "/api/records/submit", game, bob.auth());
    EXPECT_EQ(copy.status, 409) << copy.body;
}

// What the verifier says the game did is what the boards rank: here a
// verifier of our own that disagrees with the header on purpose.
TEST_P(Boards, TheBoardsRankTheVerifiersValuesNeverTheHeaders) {
    start({"--verifier",
           fakeVerifier(R"({"ok":true,"reason":"","scores":[21],"hintsUsed":0,"creditedTime":80})")});
    if (IsSkipped() || HasFatalFailure()) return;
    Account ann = newPlayer(port(), "Ann");
    // A Relative Timer game whose header claims 999 seconds and no hints.
    Replay rel = decoded(readFile(Replays + "relative-timer.replay"));
    rel.header.seconds = 999;
    rel.header.hintsUsed = 0;
    Response r = call(port(), "POST", "/api/records/submit", encoded(rel), ann.auth());
    ASSERT_EQ(r.status, 201) << r.body;
    EXPECT_EQ(call(port(), "GET", "/api/records/relative-timer-time").js()["entries"][0]["value"], 80);
    EXPECT_EQ(call(port(), "GET", "/api/records/relative-timer").js()["entries"][0]["value"], 21);
    EXPECT_EQ(call(port(), "GET", "/api/records/high-score").js()["entries"][0]["value"], 21);
}

TEST_P(Boards, TheVerifiersHintsKeepAGameOffTheDaily) {
    start({"--verifier", fakeVerifier(R"({"ok":true,"reason":"","scores":[37],"hintsUsed":2,"creditedTime":0})")});
    if (IsSkipped() || HasFatalFailure()) return;
    const std::string game = readFile(Replays + "fixed-timer.replay");
    pinToday(port(), server.db, game);
    Account ann = newPlayer(port(), "Ann");
    call(port(), "POST", "/api/daily/start", "", ann.auth());
    ASSERT_TRUE(sendDailyPoints(port(), ann.auth(), game));
    Response hinted = call(port(), "POST", "/api/daily/submit", game, ann.auth());
    EXPECT_EQ(hinted.status, 422);
    EXPECT_EQ(hinted.js()["error"], "the daily game is played without hints");
    EXPECT_TRUE(call(port(), "GET", "/api/daily/board").js()["entries"].empty());
    EXPECT_EQ(call(port(), "POST", "/api/records/submit", game, ann.auth()).status, 422);
}

INSTANTIATE_TEST_SUITE_P(Db, Boards, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& i) { return i.param ? "Postgres" : "Sqlite"; });

}  // namespace
