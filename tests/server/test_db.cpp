// The storage layer on its own, on both backends.
#include <gtest/gtest.h>

#include <cstdlib>

#include "client.h"
#include "server/db.h"

namespace {

struct Storage : testing::TestWithParam<bool> {
    Db db;
    void SetUp() override {
        if (GetParam() && !getenv("TROKA_TEST_PG")) GTEST_SKIP() << "TROKA_TEST_PG is not set";
        std::string error;
        ASSERT_TRUE(dbOpen(db, freshDatabase(GetParam()), false, error)) << error;
        ASSERT_TRUE(dbQuery(db, "CREATE TABLE rows (id BIGINT PRIMARY KEY, version BIGINT NOT NULL)").ok);
        ASSERT_TRUE(dbQuery(db, "CREATE TABLE notes (id BIGINT NOT NULL, body TEXT NOT NULL, shot INTEGER)").ok);
        ASSERT_TRUE(dbQuery(db, "INSERT INTO rows (id, version) VALUES (1, 5), (2, 0)").ok);
    }
    void TearDown() override { dbClose(db); }

    // Moves row 1 from `from` to 6, with a note and a change to row 2, all only if row 1 was at `from`.
    std::vector<Statement> move(int64_t from) {
        return {{"UPDATE rows SET version = 6 WHERE id = ? AND version = ?", {P(1), P(from)}},
                {"INSERT INTO notes (id, body, shot) VALUES (?, ?, ?)", {P(1), P("it's; moved"), PNull()}},
                {"UPDATE rows SET version = version + 1 WHERE id = ?", {P(2)}}};
    }
    std::string state() {
        Result r = dbQuery(db, "SELECT (SELECT version FROM rows WHERE id = 1), (SELECT version FROM rows WHERE id = 2),"
                               " (SELECT COUNT(*) FROM notes WHERE body = 'it''s; moved' AND shot IS NULL)");
        return r.ok ? r.rows[0][0] + " " + r.rows[0][1] + " " + r.rows[0][2] : r.error;
    }
};

// Inside a group, as the server runs a request: a write that waits for the
// group's next round trip applies whole, or nothing of it does and its
// request learns so by the group's end; the rest of the group is kept.
TEST_P(Storage, AGuardedWriteInAGroupAppliesWholeOrNotAtAll) {
    for (int64_t from : {5, 4}) {
        SCOPED_TRACE(from);
        bool applies = from == 5;
        ASSERT_TRUE(dbQuery(db, "UPDATE rows SET version = 5 WHERE id = 1").ok);
        ASSERT_TRUE(dbQuery(db, "UPDATE rows SET version = 0 WHERE id = 2").ok);
        ASSERT_TRUE(dbQuery(db, "DELETE FROM notes").ok);
        ASSERT_TRUE(dbGroupBegin(db));
        auto late = std::make_shared<Late>();
        db.late = late;
        ASSERT_TRUE(dbBegin(db));
        int status = dbGuardedWrite(db, move(from), "{\"error\":\"moved\"}");
        if (status) dbRollback(db);
        else ASSERT_TRUE(dbCommit(db));
        db.late = nullptr;
        // Another request of the same group, after it.
        ASSERT_TRUE(dbBegin(db));
        ASSERT_TRUE(dbQuery(db, "INSERT INTO notes (id, body) VALUES (2, 'other')").ok);
        ASSERT_TRUE(dbCommit(db));
        ASSERT_TRUE(dbGroupCommit(db));
        // PostgreSQL defers it and tells late; SQLite has no round trips to save.
        EXPECT_EQ(status, GetParam() || applies ? 0 : 409);
        EXPECT_EQ(late->status, GetParam() && !applies ? 409 : 0);
        if (late->status) {
            EXPECT_EQ(late->body, "{\"error\":\"moved\"}");
        }
        EXPECT_EQ(state(), applies ? "6 1 1" : "5 0 0");
        EXPECT_EQ(dbQuery(db, "SELECT COUNT(*) FROM notes WHERE id = 2").rows[0][0], "1");
    }
}

// Outside a group it is one batch now: the caller's transaction undoes the rest.
TEST_P(Storage, AGuardedWriteOutsideAGroupAnswersAtOnce) {
    Transaction t(db);
    ASSERT_TRUE(t.open);
    EXPECT_EQ(dbGuardedWrite(db, move(4), "{\"error\":\"moved\"}"), 409);
    EXPECT_EQ(dbGuardedWrite(db, move(5), "{\"error\":\"moved\"}"), 0);
    ASSERT_TRUE(t.commit());
    EXPECT_EQ(state(), "6 2 2");
}

// Values travel bound, bytes as they are; the statements after a failed one
// do not run, and the connection serves the next request.
TEST_P(Storage, ABatchBindsItsValuesAndStopsAtTheFirstFailure) {
    std::string bytes("\0'\\x00;--\xff", 10);
    ASSERT_TRUE(dbQuery(db, GetParam() ? "CREATE TABLE blobs (b BYTEA)" : "CREATE TABLE blobs (b BLOB)").ok);
    std::vector<Result> r = dbBatch(db, {{"INSERT INTO blobs (b) VALUES (?)", {PBlob(bytes)}},
                                         {"SELECT b, ? FROM blobs", {P("it's; $1 ?")}},
                                         {"INSERT INTO rows (id, version) VALUES (?, ?)", {P(1), P(0)}},
                                         {"UPDATE rows SET version = 9 WHERE id = 2", {}}});
    ASSERT_TRUE(r[0].ok) << r[0].error;
    ASSERT_TRUE(r[1].ok) << r[1].error;
    EXPECT_EQ(r[1].rows.at(0)[0], bytes);
    EXPECT_EQ(r[1].rows.at(0)[1], "it's; $1 ?");
    EXPECT_FALSE(r[2].ok);
    EXPECT_TRUE(r[2].conflict);
    EXPECT_FALSE(r[3].ok);
    Result after = dbQuery(db, "SELECT version FROM rows WHERE id = 2");
    ASSERT_TRUE(after.ok) << after.error;
    EXPECT_EQ(after.rows.at(0)[0], "0");
}

INSTANTIATE_TEST_SUITE_P(Db, Storage, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& i) { return i.param ? "Postgres" : "Sqlite"; });

}  // namespace
