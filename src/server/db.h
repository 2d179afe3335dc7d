// One storage interface over SQLite and PostgreSQL: SQL with `?` parameters,
// rows of text back. The routes never ask which backend they talk to.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;
struct pg_conn;

// What a request answers instead when its deferred guarded write turns out,
// later in its group, not to have applied.
struct Late {
    int status = 0;  // 0: it applied
    std::string body;
};

// One bound value: text, an integer, a blob or SQL NULL.
struct Param {
    enum Kind { Text, Int, Blob, Null } kind = Null;
    std::string text;  // Text and Blob
    int64_t number = 0;
};
inline Param P(const std::string& s) { return Param{Param::Text, s, 0}; }
inline Param P(const char* s) { return Param{Param::Text, s, 0}; }
inline Param P(int64_t n) { return Param{Param::Int, {}, n}; }
inline Param P(int n) { return Param{Param::Int, {}, n}; }
inline Param P(uint32_t n) { return Param{Param::Int, {}, (int64_t)n}; }
inline Param PBlob(const std::string& bytes) { return Param{Param::Blob, bytes, 0}; }
inline Param PNull() { return Param{}; }

// One statement and its values.
struct Statement {
    std::string sql;
    std::vector<Param> params;
};

enum class Backend { Sqlite, Postgres };

struct Db {
    Backend backend = Backend::Sqlite;
    sqlite3* lite = nullptr;
    pg_conn* pg = nullptr;
    std::string url;
    std::map<std::string, sqlite3_stmt*> prepared;  // by SQL: parsed once per connection
    std::map<std::string, std::string> named;  // PostgreSQL's statements by SQL: parsed once per connection
    // An outer transaction of the group commit is open: dbBegin and friends
    // nest as savepoints inside it, and only dbGroupCommit makes it durable.
    bool grouped = false;
    // Notifications made inside the group, sent with its COMMIT (one round trip).
    std::vector<std::string> notices;
    // PostgreSQL: a group's SAVEPOINT and RELEASE statements and guarded
    // writes not sent yet; they go ahead of the next query in the same round
    // trip.
    std::vector<Statement> deferred;
    std::vector<std::pair<size_t, std::shared_ptr<Late>>> guards;  // deferred guarded writes, by statement
    // The request running in the group now; null: no write of it may wait.
    std::shared_ptr<Late> late;
};

struct Row {
    std::vector<std::string> cells;  // blobs as raw bytes
    std::vector<bool> null;
    const std::string& operator[](size_t i) const { return cells[i]; }
    int64_t integer(size_t i) const;
};

struct Result {
    bool ok = false;
    std::vector<Row> rows;
    int64_t changes = 0;  // rows an INSERT/UPDATE/DELETE touched
    std::string error;
    bool conflict = false;  // a unique constraint refused the write
};

// "sqlite:PATH" or a "postgresql://..." / "postgres://..." connection string.
bool dbOpen(Db& db, const std::string& url, bool sqliteFullSync, std::string& error);
void dbClose(Db& db);
Result dbQuery(Db& db, const std::string& sql, const std::vector<Param>& params = {});
// Statements whose results are read only after all of them ran: on
// PostgreSQL one round trip. Each gets its result; after the first that
// failed the rest did not run (ok false).
std::vector<Result> dbBatch(Db& db, const std::vector<Statement>& batch);
// Writes that apply only if the first, an UPDATE, changed exactly one row
// (nobody moved that row first): 0 written, 409 it changed nothing, 503
// failed. On PostgreSQL inside a group, with db.late and `racedBody` set, they wait in
// `deferred` as one statement and 0 comes at once; should the UPDATE then
// change nothing, nothing applies and db.late takes 409 and `racedBody`.
int dbGuardedWrite(Db& db, const std::vector<Statement>& batch, const std::string& racedBody);
bool dbBegin(Db& db);
bool dbCommit(Db& db);
void dbRollback(Db& db);

// A transaction (a savepoint inside a group) that rolls back unless committed,
// so an early return keeps nothing of what it wrote.
struct Transaction {
    Db& db;
    bool open;
    explicit Transaction(Db& d) : db(d), open(dbBegin(d)) {}
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    ~Transaction() {
        if (open) dbRollback(db);
    }
    // False: nothing was kept.
    bool commit();
};

// Tells other servers on the same database (PostgreSQL's NOTIFY on
// troka_events); nothing on SQLite, where one server has the database. Inside
// a group it goes out with the group's COMMIT.
void dbNotify(Db& db, const std::string& message);
// The group commit's outer transaction: many requests' writes, one sync.
bool dbGroupBegin(Db& db);
bool dbGroupCommit(Db& db);
void dbGroupRollback(Db& db);
// Changes whenever another connection committed (SQLite); 0 when unknown.
int64_t dbDataVersion(Db& db);
// The numbered migrations up to the newest; each in its own transaction.
// A migration may rewrite rows as well as the schema.
bool dbMigrate(Db& db, std::string& error);
int dbSchemaVersion(Db& db);
