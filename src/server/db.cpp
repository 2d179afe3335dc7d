#include "server/db.h"

#include <libpq-fe.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <cstring>
#include <functional>
#include <set>

#include "core/checkvalue.h"
#include "core/replaycodec.h"
#include "core/rules.h"

int64_t Row::integer(size_t i) const { return null[i] ? 0 : std::strtoll(cells[i].c_str(), nullptr, 10); }

namespace {

// SQLite keeps `?`; PostgreSQL wants $1, $2... Quotes in our SQL never hold a `?`.
std::string numbered(const std::string& sql) {
    std::string out;
    int n = 0;
    for (char c : sql) {
        if (c == '?') out += "$" + std::to_string(++n);
        else out += c;
    }
    return out;
}

Result liteQuery(Db& db, const std::string& sql, const std::vector<Param>& params) {
    Result r;
    sqlite3_stmt*& st = db.prepared[sql];
    if (!st && sqlite3_prepare_v3(db.lite, sql.c_str(), (int)sql.size(), SQLITE_PREPARE_PERSISTENT, &st, nullptr) !=
                   SQLITE_OK) {
        r.error = sqlite3_errmsg(db.lite);
        sqlite3_finalize(st);
        db.prepared.erase(sql);
        return r;
    }
    for (size_t i = 0; i < params.size(); ++i) {
        const Param& p = params[i];
        int at = (int)i + 1;
        switch (p.kind) {
            case Param::Text: sqlite3_bind_text(st, at, p.text.data(), (int)p.text.size(), SQLITE_TRANSIENT); break;
            case Param::Int: sqlite3_bind_int64(st, at, p.number); break;
            case Param::Blob: sqlite3_bind_blob(st, at, p.text.data(), (int)p.text.size(), SQLITE_TRANSIENT); break;
            case Param::Null: sqlite3_bind_null(st, at); break;
        }
    }
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        Row row;
        int n = sqlite3_column_count(st);
        for (int c = 0; c < n; ++c) {
            int type = sqlite3_column_type(st, c);
            row.null.push_back(type == SQLITE_NULL);
            if (type == SQLITE_BLOB) {
                const void* b = sqlite3_column_blob(st, c);
                row.cells.emplace_back(static_cast<const char*>(b), sqlite3_column_bytes(st, c));
            } else {
                const unsigned char* t = sqlite3_column_text(st, c);
                row.cells.emplace_back(t ? reinterpret_cast<const char*>(t) : "", sqlite3_column_bytes(st, c));
            }
        }
        r.rows.push_back(std::move(row));
    }
    if (rc != SQLITE_DONE) {
        r.error = sqlite3_errmsg(db.lite);
        r.conflict = sqlite3_extended_errcode(db.lite) == SQLITE_CONSTRAINT_UNIQUE ||
                     sqlite3_extended_errcode(db.lite) == SQLITE_CONSTRAINT_PRIMARYKEY;
    } else {
        r.ok = true;
        r.changes = sqlite3_changes(db.lite);
    }
    // Reset at once: a statement left mid-way would keep its read snapshot open.
    sqlite3_reset(st);
    sqlite3_clear_bindings(st);
    return r;
}

constexpr Oid ByteaOid = 17;

// One statement's values as libpq takes them: text, blobs in binary.
struct PgValues {
    std::vector<const char*> values;
    std::vector<int> lengths, formats;
    std::vector<std::string> numbers;
    explicit PgValues(const std::vector<Param>& params) : numbers(params.size()) {
        for (size_t i = 0; i < params.size(); ++i) {
            const Param& p = params[i];
            const char* value = nullptr;
            int length = 0, format = 0;
            switch (p.kind) {
                case Param::Text: value = p.text.c_str(); break;
                case Param::Int: numbers[i] = std::to_string(p.number); value = numbers[i].c_str(); break;
                case Param::Blob: value = p.text.data(); length = (int)p.text.size(); format = 1; break;
                case Param::Null: break;
            }
            values.push_back(value);
            lengths.push_back(length);
            formats.push_back(format);
        }
    }
};

// A result's rows; the caller clears it.
Result pgResult(PGresult* res) {
    Result r;
    ExecStatusType st = PQresultStatus(res);
    if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) {
        r.error = st == PGRES_PIPELINE_ABORTED ? "not run: an earlier statement failed" : PQresultErrorMessage(res);
        const char* state = PQresultErrorField(res, PG_DIAG_SQLSTATE);
        r.conflict = state && std::strcmp(state, "23505") == 0;
        return r;
    }
    int rows = PQntuples(res), cols = PQnfields(res);
    for (int i = 0; i < rows; ++i) {
        Row row;
        for (int c = 0; c < cols; ++c) {
            bool isNull = PQgetisnull(res, i, c);
            row.null.push_back(isNull);
            const char* v = PQgetvalue(res, i, c);
            if (!isNull && PQftype(res, c) == ByteaOid) {
                size_t n = 0;
                unsigned char* raw = PQunescapeBytea(reinterpret_cast<const unsigned char*>(v), &n);
                row.cells.emplace_back(reinterpret_cast<const char*>(raw), n);
                PQfreemem(raw);
            } else {
                row.cells.emplace_back(v, PQgetlength(res, i, c));
            }
        }
        r.rows.push_back(std::move(row));
    }
    const char* tuples = PQcmdTuples(res);
    r.changes = tuples && *tuples ? std::strtoll(tuples, nullptr, 10) : 0;
    r.ok = true;
    return r;
}

// A fresh session: its named statements are gone with the old one.
void pgReset(Db& db) {
    PQreset(db.pg);
    if (PQpipelineStatus(db.pg) != PQ_PIPELINE_OFF) PQexitPipelineMode(db.pg);
    db.named.clear();
}

// The server's statements are parsed and planned once per connection, by
// name; past this many (shapes made at run time) each is parsed every time.
constexpr size_t NamedMost = 256;

bool nameable(const std::string& sql) {
    for (const char* verb : {"SELECT ", "INSERT ", "UPDATE ", "DELETE ", "WITH "})
        if (sql.rfind(verb, 0) == 0) return true;
    return false;
}

// What is deferred, then `tail`, in one pipeline: one round trip, each value
// bound, never written into the SQL. Settles the deferred guarded writes and
// hands `each` the tail's results in order (it does not clear them); a
// statement after one that failed did not run. False: the round trip failed,
// or a deferred statement did; `error` says why.
bool pgRun(Db& db, const std::vector<Statement>& tail, const std::function<void(size_t, PGresult*)>& each,
           std::string& error) {
    std::vector<Statement> deferred = std::move(db.deferred);
    auto guards = std::move(db.guards);
    db.deferred.clear();
    db.guards.clear();
    size_t count = deferred.size() + tail.size();
    auto statement = [&](size_t at) -> const Statement& {
        return at < deferred.size() ? deferred[at] : tail[at - deferred.size()];
    };
    std::vector<bool> parsedHere(count);
    bool sent = PQenterPipelineMode(db.pg);
    for (size_t at = 0; sent && at < count; ++at) {
        const Statement& st = statement(at);
        PgValues v(st.params);
        auto known = db.named.find(st.sql);
        if (known == db.named.end() && db.named.size() < NamedMost && nameable(st.sql)) {
            // Names in use are always t0.. up to the count: a name is dropped
            // only when its parse failed, and then every parse after it in
            // the same pipeline failed with it.
            std::string name = "t" + std::to_string(db.named.size());
            sent = PQsendPrepare(db.pg, name.c_str(), numbered(st.sql).c_str(), (int)st.params.size(), nullptr);
            known = db.named.emplace(st.sql, name).first;
            parsedHere[at] = true;
        }
        if (!sent) break;
        if (known != db.named.end())
            sent = PQsendQueryPrepared(db.pg, known->second.c_str(), (int)st.params.size(), v.values.data(),
                                       v.lengths.data(), v.formats.data(), 0);
        else
            sent = PQsendQueryParams(db.pg, numbered(st.sql).c_str(), (int)st.params.size(), nullptr,
                                     v.values.data(), v.lengths.data(), v.formats.data(), 0);
    }
    if (!sent || !PQpipelineSync(db.pg)) {
        error = PQerrorMessage(db.pg);
        // Half a pipeline cannot be taken back: start the connection afresh.
        pgReset(db);
        return false;
    }
    // One result and then a null for each thing sent.
    auto next = [&]() -> PGresult* {
        PGresult* res = PQgetResult(db.pg);
        if (res)
            while (PGresult* more = PQgetResult(db.pg)) PQclear(more);
        return res;
    };
    bool ok = true;
    size_t g = 0;
    for (size_t at = 0; at < count; ++at) {
        PGresult* parsed = nullptr;
        if (parsedHere[at]) {
            parsed = next();
            // Not parsed (refused, or an earlier statement failed): no such name.
            if (parsed && PQresultStatus(parsed) != PGRES_COMMAND_OK) db.named.erase(statement(at).sql);
        }
        PGresult* res = next();
        if (!res) {
            if (ok) error = PQerrorMessage(db.pg);
            ok = false;
            PQclear(parsed);
            break;
        }
        // A statement that failed to parse reports that, not the run it skipped.
        if (parsed && PQresultStatus(parsed) != PGRES_COMMAND_OK) std::swap(parsed, res);
        if (at >= deferred.size()) {
            each(at - deferred.size(), res);
        } else {
            ExecStatusType st = PQresultStatus(res);
            if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) {
                if (ok) error = PQresultErrorMessage(res);
                ok = false;
            } else if (g < guards.size() && guards[g].first == at) {
                // The guarded write says how many rows its guard changed.
                if (PQntuples(res) != 1 || std::strcmp(PQgetvalue(res, 0, 0), "1") != 0) guards[g].second->status = 409;
            }
        }
        while (g < guards.size() && guards[g].first <= at) ++g;
        PQclear(res);
        PQclear(parsed);
    }
    if (PGresult* sync = PQgetResult(db.pg)) PQclear(sync);
    if (!PQexitPipelineMode(db.pg) || PQstatus(db.pg) != CONNECTION_OK) {
        if (ok) error = PQerrorMessage(db.pg);
        ok = false;
        // A dropped connection comes back for the next request.
        pgReset(db);
    }
    return ok;
}

// The deferred statements and these in one round trip, a result for each
// statement (failed from the first that failed on).
std::vector<Result> pgBatch(Db& db, const std::vector<Statement>& batch) {
    std::vector<Result> out(batch.size());
    std::string error;
    bool done = pgRun(db, batch, [&](size_t at, PGresult* res) { out[at] = pgResult(res); }, error);
    if (!done)
        for (Result& r : out)
            if (!r.ok && r.error.empty()) r.error = error;
    return out;
}

// A guarded batch as one statement: the guard's UPDATE as a CTE the other
// writes depend on, so nothing applies when it changed nothing; the
// statement answers how many rows it changed. The values stay bound, in the
// order their statements come.
bool guardedStatement(const std::vector<Statement>& batch, Statement& out) {
    out.sql = "WITH g AS (" + batch[0].sql + " RETURNING 1)";
    out.params = batch[0].params;
    // Only the code's own SQL is reshaped: every value stays a bound `?`.
    const std::string valuesOpen = " VALUES (";
    for (size_t i = 1; i < batch.size(); ++i) {
        std::string sql = batch[i].sql;
        size_t values = sql.find(valuesOpen);
        if (sql.rfind("INSERT ", 0) == 0 && values != std::string::npos && sql.back() == ')') {
            // INSERT ... VALUES (list) becomes INSERT ... SELECT list FROM g,
            // which takes its values' types from the columns, NULL included.
            size_t list = values + valuesOpen.size();
            sql = sql.substr(0, values) + " SELECT " + sql.substr(list, sql.size() - 1 - list) + " FROM g";
        } else if (sql.find(" WHERE ") != std::string::npos) {
            sql += " AND EXISTS (SELECT 1 FROM g)";
        } else {
            return false;
        }
        out.sql += ", w" + std::to_string(i) + " AS (" + sql + ")";
        out.params.insert(out.params.end(), batch[i].params.begin(), batch[i].params.end());
    }
    out.sql += " SELECT COUNT(*) FROM g";
    return true;
}

Result pgQuery(Db& db, const std::string& sql, const std::vector<Param>& params) {
    return pgBatch(db, {Statement{sql, params}})[0];
}

// Games stored before the state was written portably hold RulesState's bytes
// as this machine lays them out (size sizeof(RulesState)); the portable form
// is RulesStateBytes long, so the two never mix up.
static_assert(sizeof(RulesState) != RulesStateBytes, "the stored forms must differ in size");
bool portableStates(Db& db, std::string& error) {
    Result r = dbQuery(db, "SELECT id, state FROM games WHERE state IS NOT NULL");
    if (!r.ok) {
        error = r.error;
        return false;
    }
    for (const Row& row : r.rows) {
        if (row[1].size() != sizeof(RulesState)) continue;
        RulesState state;
        std::memcpy(&state, row[1].data(), sizeof state);
        uint8_t bytes[RulesStateBytes];
        putRulesState(bytes, state);
        Result up = dbQuery(db, "UPDATE games SET state = ? WHERE id = ?",
                            {PBlob(std::string(reinterpret_cast<const char*>(bytes), sizeof bytes)), P(row.integer(0))});
        if (!up.ok) {
            error = up.error;
            return false;
        }
    }
    return true;
}

// Each stored game's digest, so that a copy of it is known. Two copies
// already stored: the first keeps it, the later one stays without (it cannot
// be sent again anyway). A game of older rules does not decode and stays without.
bool gameDigests(Db& db, std::string& error) {
    Result r = dbQuery(db, "SELECT id, bytes FROM replays ORDER BY id");
    if (!r.ok) {
        error = r.error;
        return false;
    }
    std::set<uint64_t> seen;
    for (const Row& row : r.rows) {
        Replay replay;
        char why[200];
        if (!decodeReplay(reinterpret_cast<const uint8_t*>(row[1].data()), row[1].size(), &replay, why, sizeof why))
            continue;
        uint64_t digest = replayGameDigest(replay);
        if (!seen.insert(digest).second) continue;
        Result up = dbQuery(db, "UPDATE replays SET digest = ? WHERE id = ?", {P((int64_t)digest), P(row.integer(0))});
        if (!up.ok) {
            error = up.error;
            return false;
        }
    }
    Result index = dbQuery(db, "CREATE UNIQUE INDEX replays_digest ON replays (digest)");
    if (!index.ok) error = index.error;
    return index.ok;
}

// Adds a column unless it is there: a migration run again (its version row
// lost, say) must not fail on its own work.
bool addColumn(Db& db, const char* table, const char* column, const char* type, std::string& error) {
    Result has = db.backend == Backend::Sqlite
                     ? dbQuery(db, "SELECT 1 FROM pragma_table_info(?) WHERE name = ?", {P(table), P(column)})
                     : dbQuery(db, "SELECT 1 FROM information_schema.columns WHERE table_schema = current_schema()"
                               " AND table_name = ? AND column_name = ?",
                               {P(table), P(column)});
    if (has.ok && !has.rows.empty()) return true;
    Result r = has.ok ? dbQuery(db, std::string("ALTER TABLE ") + table + " ADD COLUMN " + column + " " + type) : has;
    if (!r.ok) error = r.error;
    return r.ok;
}

bool ratingColumns(Db& db, std::string& error) {
    return addColumn(db, "players", "rating", "DOUBLE PRECISION NOT NULL DEFAULT 1500", error) &&
           addColumn(db, "players", "deviation", "DOUBLE PRECISION NOT NULL DEFAULT 350", error) &&
           addColumn(db, "players", "volatility", "DOUBLE PRECISION NOT NULL DEFAULT 0.06", error) &&
           addColumn(db, "players", "rated_games", "INTEGER NOT NULL DEFAULT 0", error) &&
           addColumn(db, "games", "rated", "INTEGER NOT NULL DEFAULT 0", error) &&
           dbQuery(db, "CREATE INDEX IF NOT EXISTS players_rating ON players (rating)").ok;
}

struct Migration {
    const char* sql;  // {ID} and {BLOB} are the two words the backends spell otherwise
    bool (*rows)(Db& db, std::string& error);  // then this, when there is one
};

const Migration Migrations[] = {
    // 1: players, replays, daily and record boards, online games.
    {"CREATE TABLE settings (name TEXT PRIMARY KEY, value TEXT NOT NULL);"
    "CREATE TABLE players (id {ID}, name TEXT NOT NULL, name_key TEXT NOT NULL UNIQUE,"
    " secret_hash TEXT NOT NULL, banned INTEGER NOT NULL DEFAULT 0, created BIGINT NOT NULL);"
    "CREATE TABLE replays (id {ID}, player_id BIGINT NOT NULL, bytes {BLOB} NOT NULL, created BIGINT NOT NULL);"
    "CREATE TABLE daily_starts (player_id BIGINT NOT NULL, day TEXT NOT NULL, started BIGINT NOT NULL,"
    " PRIMARY KEY (player_id, day));"
    "CREATE TABLE daily_entries (day TEXT NOT NULL, player_id BIGINT NOT NULL, score BIGINT NOT NULL,"
    " replay_id BIGINT NOT NULL, created BIGINT NOT NULL, PRIMARY KEY (day, player_id));"
    "CREATE INDEX daily_entries_rank ON daily_entries (day, score DESC);"
    "CREATE TABLE records (board TEXT NOT NULL, player_id BIGINT NOT NULL, value BIGINT NOT NULL,"
    " replay_id BIGINT NOT NULL, created BIGINT NOT NULL, PRIMARY KEY (board, player_id));"
    "CREATE INDEX records_rank ON records (board, value DESC);"
    "CREATE TABLE games (id {ID}, code TEXT NOT NULL UNIQUE, owner BIGINT NOT NULL, players INTEGER NOT NULL,"
    " turns INTEGER NOT NULL, turn_seconds INTEGER NOT NULL, status TEXT NOT NULL, seed BIGINT,"
    " state {BLOB}, shots INTEGER NOT NULL DEFAULT 0, events INTEGER NOT NULL DEFAULT 0,"
    " deadline BIGINT, current_seat INTEGER NOT NULL DEFAULT 0, computer_random BIGINT NOT NULL DEFAULT 0, created BIGINT NOT NULL);"
    "CREATE INDEX games_deadline ON games (status, deadline);"
    "CREATE TABLE seats (game_id BIGINT NOT NULL, seat INTEGER NOT NULL, player_id BIGINT NOT NULL,"
    " computer INTEGER NOT NULL DEFAULT 0, timeouts INTEGER NOT NULL DEFAULT 0, score BIGINT NOT NULL DEFAULT 0,"
    " PRIMARY KEY (game_id, seat), UNIQUE (game_id, player_id));"
    "CREATE INDEX seats_player ON seats (player_id);"
    "CREATE TABLE events (game_id BIGINT NOT NULL, n INTEGER NOT NULL, kind TEXT NOT NULL, body TEXT NOT NULL,"
    " shot INTEGER, answer TEXT, created BIGINT NOT NULL, PRIMARY KEY (game_id, n));", nullptr},
    // 2: the games' rules state in the core's portable form.
    {"", portableStates},
    // 3: a digest of each stored game (its seed and buttons), unique: a game
    // belongs to the first player who sent it.
    {"ALTER TABLE replays ADD COLUMN digest BIGINT;", gameDigests},
    // 4: Glicko-2 ratings; each rated game's result once per player, which
    // also keeps a game's end from moving a rating twice.
    {"CREATE TABLE IF NOT EXISTS rated_results (game_id BIGINT NOT NULL, player_id BIGINT NOT NULL,"
    " seat INTEGER NOT NULL, opponent_id BIGINT NOT NULL, result INTEGER NOT NULL,"
    " rating_before DOUBLE PRECISION NOT NULL, rating_after DOUBLE PRECISION NOT NULL,"
    " deviation_after DOUBLE PRECISION NOT NULL, created BIGINT NOT NULL, PRIMARY KEY (game_id, player_id));"
    "CREATE INDEX IF NOT EXISTS rated_results_player ON rated_results (player_id, created);", ratingColumns},
    // 5: the ranked daily's check points as they came, and why an attempt is
    // no longer seen live. New tables only, so it may run again over itself.
    {"CREATE TABLE IF NOT EXISTS daily_points (player_id BIGINT NOT NULL, day TEXT NOT NULL,"
     " point INTEGER NOT NULL, body TEXT NOT NULL, arrived BIGINT NOT NULL, PRIMARY KEY (player_id, day, point));"
     "CREATE TABLE IF NOT EXISTS daily_unseen (player_id BIGINT NOT NULL, day TEXT NOT NULL, why TEXT NOT NULL,"
     " PRIMARY KEY (player_id, day));", nullptr},
};
constexpr int MigrationCount = sizeof(Migrations) / sizeof(Migrations[0]);

std::string spelled(const Db& db, std::string sql) {
    auto replace = [&](const std::string& from, const std::string& to) {
        for (size_t at; (at = sql.find(from)) != std::string::npos;) sql.replace(at, from.size(), to);
    };
    bool lite = db.backend == Backend::Sqlite;
    replace("{ID}", lite ? "INTEGER PRIMARY KEY" : "BIGSERIAL PRIMARY KEY");
    replace("{BLOB}", lite ? "BLOB" : "BYTEA");
    return sql;
}

// Several statements in one string: SQLite's exec and libpq's simple query take them.
bool execScript(Db& db, const std::string& sql, std::string& error) {
    if (db.backend == Backend::Sqlite) {
        char* msg = nullptr;
        if (sqlite3_exec(db.lite, sql.c_str(), nullptr, nullptr, &msg) != SQLITE_OK) {
            error = msg ? msg : "sqlite error";
            sqlite3_free(msg);
            return false;
        }
        return true;
    }
    PGresult* res = PQexec(db.pg, sql.c_str());
    bool ok = PQresultStatus(res) == PGRES_COMMAND_OK || PQresultStatus(res) == PGRES_TUPLES_OK;
    if (!ok) error = PQresultErrorMessage(res);
    PQclear(res);
    return ok;
}

}  // namespace

bool dbOpen(Db& db, const std::string& url, bool sqliteFullSync, std::string& error) {
    db.url = url;
    if (url.rfind("postgresql://", 0) == 0 || url.rfind("postgres://", 0) == 0) {
        db.backend = Backend::Postgres;
        db.pg = PQconnectdb(url.c_str());
        if (PQstatus(db.pg) != CONNECTION_OK) {
            error = PQerrorMessage(db.pg);
            PQfinish(db.pg);
            db.pg = nullptr;
            return false;
        }
        return execScript(db, "SET client_min_messages = warning", error);
    }
    if (url.rfind("sqlite:", 0) != 0) {
        error = "--db takes sqlite:PATH or postgresql://...";
        return false;
    }
    db.backend = Backend::Sqlite;
    std::string path = url.substr(7);
    if (sqlite3_open_v2(path.c_str(), &db.lite, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
        error = db.lite ? sqlite3_errmsg(db.lite) : "cannot open the database";
        sqlite3_close(db.lite);
        db.lite = nullptr;
        return false;
    }
    sqlite3_busy_timeout(db.lite, 5000);
    // WAL: readers never wait on the writer. FULL: a commit is on disk before
    // the answer goes out, power cut included; NORMAL survives a killed
    // process only.
    std::string pragmas = "PRAGMA journal_mode=WAL; PRAGMA foreign_keys=ON; PRAGMA synchronous=";
    pragmas += sqliteFullSync ? "FULL;" : "NORMAL;";
    return execScript(db, pragmas, error);
}

void dbClose(Db& db) {
    for (auto& [sql, st] : db.prepared) sqlite3_finalize(st);
    db.prepared.clear();
    if (db.lite) sqlite3_close(db.lite);
    if (db.pg) PQfinish(db.pg);
    db.lite = nullptr;
    db.pg = nullptr;
}

Result dbQuery(Db& db, const std::string& sql, const std::vector<Param>& params) {
    return db.backend == Backend::Sqlite ? liteQuery(db, sql, params) : pgQuery(db, sql, params);
}

std::vector<Result> dbBatch(Db& db, const std::vector<Statement>& batch) {
    if (db.backend == Backend::Postgres) return pgBatch(db, batch);
    std::vector<Result> out;
    for (const Statement& st : batch) {
        out.push_back(liteQuery(db, st.sql, st.params));
        if (!out.back().ok) break;
    }
    out.resize(batch.size());
    return out;
}

int dbGuardedWrite(Db& db, const std::vector<Statement>& batch, const std::string& racedBody) {
    if (db.backend == Backend::Postgres && db.grouped && db.late && !racedBody.empty()) {
        Statement one;
        if (!guardedStatement(batch, one)) return 503;
        db.late->body = racedBody;
        db.guards.push_back({db.deferred.size(), db.late});
        db.deferred.push_back(std::move(one));
        return 0;
    }
    // The guard's count says afterwards whether anybody moved the row first;
    // the caller's transaction then undoes the rest.
    std::vector<Result> done = dbBatch(db, batch);
    if (done[0].ok && done[0].changes != 1) return 409;
    for (const Result& r : done)
        if (!r.ok) return 503;
    return 0;
}

bool dbBegin(Db& db) {
    // Inside a group a failure only shows at the group's COMMIT, and no
    // answer of the group goes out before that: the savepoint may wait.
    if (db.grouped && db.backend == Backend::Postgres) {
        db.deferred.push_back({"SAVEPOINT w", {}});
        return true;
    }
    if (db.grouped) return dbQuery(db, "SAVEPOINT w").ok;
    // IMMEDIATE: the write lock now, not at the first write, so two SQLite
    // processes never deadlock half way.
    return dbQuery(db, db.backend == Backend::Sqlite ? "BEGIN IMMEDIATE" : "BEGIN").ok;
}
namespace {
// A savepoint opened and closed with nothing in between never needs sending.
bool dropEmptySavepoint(Db& db) {
    if (db.deferred.empty() || db.deferred.back().sql != "SAVEPOINT w") return false;
    db.deferred.pop_back();
    return true;
}
}  // namespace

bool dbCommit(Db& db) {
    if (db.grouped && db.backend == Backend::Postgres) {
        if (!dropEmptySavepoint(db)) db.deferred.push_back({"RELEASE w", {}});
        return true;
    }
    return dbQuery(db, db.grouped ? "RELEASE w" : "COMMIT").ok;
}
void dbRollback(Db& db) {
    if (!db.grouped) {
        dbQuery(db, "ROLLBACK");
        return;
    }
    if (db.backend == Backend::Postgres) {
        if (dropEmptySavepoint(db)) return;
        std::string error;
        pgRun(db, {{"ROLLBACK TO w", {}}, {"RELEASE w", {}}}, [](size_t, PGresult*) {}, error);
        return;
    }
    // Only this part of the group; on PostgreSQL this also clears a failed statement.
    dbQuery(db, "ROLLBACK TO w");
    dbQuery(db, "RELEASE w");
}

bool Transaction::commit() {
    if (!open) return false;
    open = false;
    if (dbCommit(db)) return true;
    dbRollback(db);
    return false;
}

void dbNotify(Db& db, const std::string& message) {
    if (db.backend != Backend::Postgres) return;
    if (db.grouped) {
        db.notices.push_back(message);
        return;
    }
    dbQuery(db, "SELECT pg_notify('troka_events', ?)", {P(message)});
}

bool dbGroupBegin(Db& db) {
    if (!dbQuery(db, db.backend == Backend::Sqlite ? "BEGIN IMMEDIATE" : "BEGIN").ok) return false;
    db.grouped = true;
    return true;
}
bool dbGroupCommit(Db& db) {
    db.grouped = false;
    std::vector<std::string> notices = std::move(db.notices);
    db.notices.clear();
    if (db.backend != Backend::Postgres) return dbQuery(db, "COMMIT").ok;
    // What is deferred, the group's notifications and its COMMIT: one round trip.
    std::vector<Statement> tail;
    for (const std::string& n : notices) tail.push_back({"SELECT pg_notify('troka_events', ?)", {P(n)}});
    tail.push_back({"COMMIT", {}});
    size_t last = notices.size();
    bool committed = false;
    std::string error;
    bool ok = pgRun(db, tail, [&](size_t at, PGresult* res) {
        // A transaction a statement broke answers COMMIT with ROLLBACK.
        if (at == last)
            committed = PQresultStatus(res) == PGRES_COMMAND_OK && std::strcmp(PQcmdStatus(res), "COMMIT") == 0;
    }, error);
    return ok && committed;
}
void dbGroupRollback(Db& db) {
    db.grouped = false;
    db.notices.clear();
    db.deferred.clear();
    db.guards.clear();
    dbQuery(db, "ROLLBACK");
}

int64_t dbDataVersion(Db& db) {
    if (db.backend != Backend::Sqlite) return 0;
    Result r = dbQuery(db, "PRAGMA data_version");
    return r.ok && !r.rows.empty() ? r.rows[0].integer(0) : 0;
}

int dbSchemaVersion(Db& db) {
    Result r = dbQuery(db, "SELECT MAX(version) FROM schema_version");
    return r.ok && !r.rows.empty() ? (int)r.rows[0].integer(0) : 0;
}

bool dbMigrate(Db& db, std::string& error) {
    if (!execScript(db, "CREATE TABLE IF NOT EXISTS schema_version (version INTEGER PRIMARY KEY, applied BIGINT NOT NULL)",
                    error))
        return false;
    for (int v = 1; v <= MigrationCount; ++v) {
        Transaction t(db);
        if (!t.open) {
            error = "cannot begin a migration";
            return false;
        }
        // Servers starting together on one PostgreSQL: one migrates, the rest wait.
        if (db.backend == Backend::Postgres) dbQuery(db, "SELECT pg_advisory_xact_lock(8470)");
        // Each by its own number, not the highest: one taken out by hand runs again alone.
        Result applied = dbQuery(db, "SELECT 1 FROM schema_version WHERE version = ?", {P(v)});
        if (!applied.ok) {
            error = applied.error;
            return false;
        }
        if (!applied.rows.empty()) continue;
        const Migration& m = Migrations[v - 1];
        if ((*m.sql && !execScript(db, spelled(db, m.sql), error)) || (m.rows && !m.rows(db, error)) ||
            !dbQuery(db, "INSERT INTO schema_version (version, applied) VALUES (?, ?)", {P(v), P((int64_t)time(nullptr))}).ok ||
            !t.commit()) {
            if (error.empty()) error = "migration " + std::to_string(v) + " failed";
            return false;
        }
    }
    return true;
}
