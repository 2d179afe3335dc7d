#include "server/app.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <sys/random.h>
#include <sys/stat.h>

#include <climits>
#include <cstdio>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <nlohmann/json.hpp>

#include "core/checkvalue.h"
#include "core/coach.h"
#include "core/modes.h"
#include "core/replaycodec.h"
#include "core/rules.h"
#include "protocol/boards.h"
#include "protocol/events.h"
#include "protocol/witness.h"
#include "server/ratings.h"

using json = nlohmann::json;

Reply answer(int status, const json& body) {
    Reply r;
    r.status = status;
    r.body = body.dump(-1, ' ', false, json::error_handler_t::replace);
    return r;
}
Reply refuse(int status, const std::string& reason) { return answer(status, json{{"error", reason}}); }

namespace {

constexpr int MaxComputerTurns = 10000;

// Never throws: a string that is not UTF-8 is mended, not fatal.
std::string text(const json& j) { return j.dump(-1, ' ', false, json::error_handler_t::replace); }

Reply okText(const std::string& body) {
    Reply r;
    r.body = body;
    return r;
}

int64_t nowMs(App& app) { return app.clockMs ? app.clockMs() : wallClockMs(); }

int64_t steadyMs() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000LL + t.tv_nsec / 1000000;
}

bool randomBytes(uint8_t* out, size_t n) {
    size_t done = 0;
    while (done < n) {
        ssize_t got = getrandom(out + done, n - done, 0);
        if (got <= 0) return false;
        done += (size_t)got;
    }
    return true;
}

std::string hex(const uint8_t* bytes, size_t n) {
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) s += digits[bytes[i] >> 4], s += digits[bytes[i] & 15];
    return s;
}

void sha256(const std::string& in, uint8_t out[32]) {
    unsigned int n = 32;
    EVP_Digest(in.data(), in.size(), out, &n, EVP_sha256(), nullptr);
}

std::string sha256Hex(const std::string& in) {
    uint8_t d[32];
    sha256(in, d);
    return hex(d, 32);
}

// ---- Input ----

bool getInt(const json& j, const char* key, int64_t& out) {
    auto it = j.find(key);
    if (it == j.end() || !it->is_number_integer()) return false;
    out = it->get<int64_t>();
    return true;
}

bool getString(const json& j, const char* key, std::string& out) {
    auto it = j.find(key);
    if (it == j.end() || !it->is_string()) return false;
    out = it->get<std::string>();
    return true;
}

// The letters the game's font draws; quotes and backslashes stay out of names.
bool validName(const std::string& name, std::string& why) {
    if (name.size() < 3 || name.size() > 12) {
        why = "a name has 3 to 12 characters";
        return false;
    }
    for (char c : name) {
        bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                  std::strchr(" .-_!?", c) != nullptr;
        if (!ok || c == 0) {
            why = "a name has only letters, digits, spaces and . - _ ! ?";
            return false;
        }
    }
    if (name.front() == ' ' || name.back() == ' ') {
        why = "a name starts and ends with no space";
        return false;
    }
    return true;
}

std::string lower(std::string s) {
    for (char& c : s) c = (char)std::tolower((unsigned char)c);
    return s;
}

bool parseId(const std::string& s, int64_t& out) {
    if (s.empty() || s.size() > 18) return false;
    out = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        out = out * 10 + (c - '0');
    }
    return true;
}

std::string queryValue(const std::string& query, const std::string& key) {
    size_t at = 0;
    while (at <= query.size()) {
        size_t end = query.find('&', at);
        if (end == std::string::npos) end = query.size();
        std::string pair = query.substr(at, end - at);
        if (pair.rfind(key + "=", 0) == 0) return pair.substr(key.size() + 1);
        at = end + 1;
    }
    return {};
}

std::vector<std::string> split(const std::string& path) {
    std::vector<std::string> parts;
    size_t at = 1;
    while (at <= path.size()) {
        size_t end = path.find('/', at);
        if (end == std::string::npos) end = path.size();
        parts.push_back(path.substr(at, end - at));
        at = end + 1;
    }
    return parts;
}

// ---- Rate limits ----

bool take(Bucket& b, double perSecond, double burst, int64_t now, int& retryAfter) {
    if (perSecond <= 0) return true;
    b.tokens = std::min(burst, b.tokens + (double)(now - b.lastMs) * perSecond / 1000.0);
    b.lastMs = now;
    if (b.tokens >= 1) {
        b.tokens -= 1;
        return true;
    }
    retryAfter = (int)((1 - b.tokens) / perSecond) + 1;
    return false;
}

template <typename Key>
bool limited(std::map<Key, Bucket>& buckets, int64_t& sweptMs, const Key& key, double perSecond, double burst,
             int64_t now, Reply& out) {
    if (perSecond <= 0) return false;
    // Forget buckets that have filled up again, so the map stays small; at
    // most once a second, or a crowd of addresses makes every request a sweep.
    if (buckets.size() > 100000 && now - sweptMs >= 1000) {
        sweptMs = now;
        for (auto it = buckets.begin(); it != buckets.end();)
            it = (double)(now - it->second.lastMs) * perSecond / 1000.0 + it->second.tokens >= burst ? buckets.erase(it)
                                                                                                       : std::next(it);
    }
    auto it = buckets.try_emplace(key, Bucket{burst, now}).first;
    int retry = 1;
    if (take(it->second, perSecond, burst, now, retry)) return false;
    out = refuse(429, "too many requests");
    out.headers.push_back({"Retry-After", std::to_string(retry)});
    return true;
}

// ---- Players ----

struct Player {
    int64_t id = 0;
    std::string name;
};

constexpr size_t SignedInCap = 100000;

// Another process's write (a ban by the command, say) drops what this one
// keeps in memory. Asking SQLite whether another connection wrote costs file
// locks and a stat, as much as a small answer: at most every 20 ms.
void noticeOtherWriters(App& app) {
    int64_t now = steadyMs();
    // (Added, not subtracted: the first time the mark is the lowest number.)
    if (now < app.dailyBoardsCheckedMs + 20) return;
    app.dailyBoardsCheckedMs = now;
    int64_t version = dbDataVersion(app.db);
    if (version != app.dailyBoardsVersion) {
        dropBoards(app);
        app.dailyBoardsVersion = version;
    }
}

// 0: fine; otherwise the status to refuse with.
int authenticate(App& app, const Request& req, Player& who, std::string& why) {
    const std::string prefix = "Bearer ";
    if (req.authorization.rfind(prefix, 0) != 0) {
        why = "sign in: Authorization: Bearer ID:SECRET";
        return 401;
    }
    std::string cred = req.authorization.substr(prefix.size());
    size_t colon = cred.find(':');
    int64_t id;
    if (colon == std::string::npos || !parseId(cred.substr(0, colon), id)) {
        why = "the credentials are ID:SECRET";
        return 401;
    }
    std::string given = sha256Hex(cred.substr(colon + 1));
    noticeOtherWriters(app);
    if (auto known = app.signedIn.find(id); known != app.signedIn.end() && known->second.hash.size() == given.size() &&
                                           CRYPTO_memcmp(known->second.hash.data(), given.data(), given.size()) == 0) {
        who.id = id;
        who.name = known->second.name;
        return 0;
    }
    Result r = dbQuery(app.db, "SELECT name, secret_hash, banned FROM players WHERE id = ?", {P(id)});
    if (!r.ok) {
        why = "storage unavailable";
        return 503;
    }
    if (r.rows.empty() || r.rows[0][1].size() != given.size() ||
        CRYPTO_memcmp(r.rows[0][1].data(), given.data(), given.size()) != 0) {
        why = "unknown player or wrong secret";
        return 401;
    }
    if (r.rows[0].integer(2)) {
        why = "this player is banned";
        return 403;
    }
    who.id = id;
    who.name = r.rows[0][0];
    if (app.signedIn.size() >= SignedInCap) app.signedIn.clear();
    app.signedIn[id] = App::SignedIn{r.rows[0][1], who.name};
    return 0;
}

Reply createPlayer(App& app, const json& body) {
    std::string name, why;
    if (!getString(body, "name", name)) return refuse(400, "expected {\"name\": \"...\"}");
    if (!validName(name, why)) return refuse(400, why);
    uint8_t raw[16];
    if (!randomBytes(raw, sizeof raw)) return refuse(503, "no randomness");
    std::string secret = hex(raw, sizeof raw);
    Result r = dbQuery(app.db,
                       "INSERT INTO players (name, name_key, secret_hash, created) VALUES (?, ?, ?, ?) RETURNING id",
                       {P(name), P(lower(name)), P(sha256Hex(secret)), P(nowMs(app))});
    if (r.conflict) return refuse(409, "that name is taken");
    if (!r.ok || r.rows.empty()) return refuse(503, "storage unavailable");
    return answer(201, json{{"id", r.rows[0].integer(0)}, {"name", name}, {"secret", secret}});
}

// ---- Daily board ----


bool validDay(const std::string& d) {
    if (d.size() != 10 || d[4] != '-' || d[7] != '-') return false;
    for (int i : {0, 1, 2, 3, 5, 6, 8, 9})
        if (d[i] < '0' || d[i] > '9') return false;
    return true;
}

// The day's seed: from the server's secret, so nobody computes it ahead; an
// operator may pin a day's seed in settings (daily_seed:DAY). 53 bits, so a
// browser's numbers hold it exactly.
uint64_t dailySeed(App& app, const std::string& day) {
    Result pinned = dbQuery(app.db, "SELECT value FROM settings WHERE name = ?", {P("daily_seed:" + day)});
    if (pinned.ok && !pinned.rows.empty()) return std::strtoull(pinned.rows[0][0].c_str(), nullptr, 10);
    uint8_t d[32];
    sha256(app.secret + "/daily/" + day, d);
    uint64_t seed = 0;
    for (int i = 0; i < 8; ++i) seed |= (uint64_t)d[i] << (8 * i);
    return seed & ((1ULL << 53) - 1);
}

// A day's games stay closed while anyone may still play its seed: until the
// day is over and a game begun just before its end is sent.
int64_t dailyOpensMs(const std::string& day) {
    tm u{};
    u.tm_year = std::atoi(day.substr(0, 4).c_str()) - 1900;
    u.tm_mon = std::atoi(day.substr(5, 2).c_str()) - 1;
    u.tm_mday = std::atoi(day.substr(8, 2).c_str());
    return ((int64_t)timegm(&u) + 86400) * 1000 + DailyWindowMs;
}

std::string isoTime(int64_t ms) {
    time_t t = (time_t)(ms / 1000);
    tm u;
    gmtime_r(&t, &u);
    char s[64];
    std::snprintf(s, sizeof s, "%04d-%02d-%02dT%02d:%02d:%02dZ", u.tm_year + 1900, u.tm_mon + 1, u.tm_mday, u.tm_hour,
                  u.tm_min, u.tm_sec);
    return s;
}

json rankOf(App& app, const std::string& day, int64_t score) {
    Result above = dbQuery(app.db,
                           "SELECT COUNT(*) FROM daily_entries e JOIN players p ON p.id = e.player_id"
                           " WHERE e.day = ? AND e.score > ? AND p.banned = 0",
                           {P(day), P(score)});
    Result all = dbQuery(app.db,
                         "SELECT COUNT(*) FROM daily_entries e JOIN players p ON p.id = e.player_id"
                         " WHERE e.day = ? AND p.banned = 0",
                         {P(day)});
    if (!above.ok || !all.ok) return json{};
    return json{{"rank", above.rows[0].integer(0) + 1}, {"of", all.rows[0].integer(0)}};
}

Reply dailyStart(App& app, const Player& who) {
    int64_t now = nowMs(app);
    std::string day = dayOf(now);
    Result r = dbQuery(app.db,
                       "INSERT INTO daily_starts (player_id, day, started) VALUES (?, ?, ?) ON CONFLICT DO NOTHING",
                       {P(who.id), P(day), P(now)});
    if (!r.ok) return refuse(503, "storage unavailable");
    uint64_t seed = dailySeed(app, day);
    return answer(200, json{{"date", day}, {"seed", seed}, {"ranked", r.changes == 1}, {"mode", FixedTimer},
                            {"rulesVersion", RulesVersion}});
}

// What every submitted replay must be before anyone runs it.
bool readReplay(const std::string& body, Replay& replay, std::string& why) {
    char reason[200] = "";
    if (!decodeReplay(reinterpret_cast<const uint8_t*>(body.data()), body.size(), &replay, reason, sizeof reason)) {
        why = std::string("not a replay of these rules: ") + reason;
        return false;
    }
    if (replay.header.rulesVersion != RulesVersion) {
        why = "a replay of other rules";
        return false;
    }
    return true;
}

// A game belongs to the first player who sent it: the stored copy of this
// game (by its digest, not its header), when there is one. 0 when none or it
// is this player's own (then `replayId` is it); else the status to refuse with.
int gameOwner(App& app, int64_t playerId, uint64_t digest, int64_t* replayId) {
    Result had = dbQuery(app.db, "SELECT id, player_id FROM replays WHERE digest = ?", {P((int64_t)digest)});
    if (!had.ok) return 503;
    if (had.rows.empty()) return 0;
    if (had.rows[0].integer(1) != playerId) return 409;
    if (replayId) *replayId = had.rows[0].integer(0);
    return 0;
}

Reply ownerRefusal(int status) {
    return status == 409 ? refuse(409, "this game is already on the board") : refuse(503, "storage unavailable");
}

// The game's row, inside the caller's transaction: the player's own copy
// again, else a new one. 0, or the status to refuse with.
int storeGame(App& app, int64_t playerId, const Replay& replay, const std::string& bytes, int64_t* replayId) {
    uint64_t digest = replayGameDigest(replay);
    *replayId = 0;
    if (int status = gameOwner(app, playerId, digest, replayId)) return status;
    if (*replayId) return 0;
    Result stored = dbQuery(app.db, "INSERT INTO replays (player_id, bytes, created, digest) VALUES (?, ?, ?, ?) RETURNING id",
                            {P(playerId), PBlob(bytes), P(nowMs(app)), P((int64_t)digest)});
    // Another player's copy landed first.
    if (stored.conflict) return 409;
    if (!stored.ok || stored.rows.empty()) return 503;
    *replayId = stored.rows[0].integer(0);
    return 0;
}

Reply storeDaily(App& app, int64_t playerId, const std::string& day, const Replay& replay, const std::string& bytes,
                 const VerifiedGame& game) {
    int64_t now = nowMs(app);
    int64_t score = game.score;
    Transaction t(app.db);
    if (!t.open) return refuse(503, "storage unavailable");
    int64_t replayId = 0;
    if (int status = storeGame(app, playerId, replay, bytes, &replayId)) return ownerRefusal(status);
    Result entry = dbQuery(app.db,
                           "INSERT INTO daily_entries (day, player_id, score, replay_id, created) VALUES (?, ?, ?, ?, ?)"
                           " ON CONFLICT DO NOTHING",
                           {P(day), P(playerId), P(score), P(replayId), P(now)});
    if (!entry.ok || !t.commit()) return refuse(503, "storage unavailable");
    if (entry.changes == 0) return answer(200, json{{"ranked", false}, {"reason", "already submitted today"}});
    app.dailyBoards.erase(day);
    app.dailyBoards.erase(day + " closed");
    dbNotify(app.db, BoardsChanged);
    json out = rankOf(app, day, score);
    out["ranked"] = true;
    out["score"] = score;
    out["replay"] = replayId;
    return answer(201, out);
}

Reply dailySubmit(App& app, const Player& who, const std::string& body) {
    Replay replay;
    std::string why;
    if (!readReplay(body, replay, why)) return refuse(422, why);
    int64_t now = nowMs(app);
    std::string day = dayOf(now);
    Result start = dbQuery(app.db, "SELECT started FROM daily_starts WHERE player_id = ? AND day = ?", {P(who.id), P(day)});
    if (!start.ok) return refuse(503, "storage unavailable");
    // A game begun just before midnight still counts for its own day.
    if (start.rows.empty()) {
        std::string yesterday = dayOf(now - 86400000);
        start = dbQuery(app.db, "SELECT started FROM daily_starts WHERE player_id = ? AND day = ?",
                        {P(who.id), P(yesterday)});
        if (!start.ok) return refuse(503, "storage unavailable");
        if (!start.rows.empty()) day = yesterday;
    }
    if (start.rows.empty()) return refuse(422, "start the daily game first");
    if (now - start.rows[0].integer(0) > DailyWindowMs) return refuse(422, "more than 15 minutes after the start");
    switch (dailyRefusal(replay.header, dailySeed(app, day))) {
        case DailyGame: break;
        case DailyOtherSeed: return refuse(422, "not the daily board's seed");
        case DailyOtherGame: return refuse(422, "the daily game is a one-player Fixed Timer game");
        case DailyOtherBoard: return refuse(422, "not the daily board");
    }
    Result done = dbQuery(app.db, "SELECT 1 FROM daily_entries WHERE day = ? AND player_id = ?", {P(day), P(who.id)});
    if (!done.ok) return refuse(503, "storage unavailable");
    if (!done.rows.empty()) return answer(200, json{{"ranked", false}, {"reason", "already submitted today"}});
    if (Witnessed w = witnessed(app.db, who.id, day, replay); w != SeenLive)
        return w == NotSeen ? answer(200, json{{"ranked", false}, {"reason", NotSeenLive}}) : refuse(503, "storage unavailable");
    if (int status = gameOwner(app, who.id, replayGameDigest(replay), nullptr)) return ownerRefusal(status);
    Reply pending;
    pending.verify = true;
    pending.replay = body;
    int64_t playerId = who.id;
    pending.finish = [playerId, day, replay](App& a, const VerifyResult& v) {
        if (!v.ok) return refuse(422, v.reason);
        if (v.game.hintsUsed > 0) return refuse(422, "the daily game is played without hints");
        return storeDaily(a, playerId, day, replay, v.replay, v.game);
    };
    return pending;
}

// A board's rows (name, value, replay id) as its entries, the value under
// the board's own word for it.
json boardEntries(const Result& top, const char* valueName, bool open = true) {
    json entries = json::array();
    for (auto& row : top.rows) {
        entries.push_back(json{{"name", row[0]}, {valueName, row.integer(1)}, {"replay", row.integer(2)}});
        if (!open) entries.back()["open"] = false;
    }
    return entries;
}

Reply dailyBoard(App& app, const std::string& query, const Player* who) {
    std::string day = queryValue(query, "date");
    if (day.empty()) day = dayOf(nowMs(app));
    if (!validDay(day)) return refuse(400, "date is YYYY-MM-DD");
    noticeOtherWriters(app);
    std::string entries;
    // The day's games can be watched once it is over; until then each entry says not yet.
    const int64_t opens = dailyOpensMs(day);
    const bool open = nowMs(app) >= opens;
    const std::string cached = open ? day : day + " closed";
    if (auto it = app.dailyBoards.find(cached); it != app.dailyBoards.end()) {
        entries = it->second;
    } else {
        Result top = dbQuery(app.db,
                             "SELECT p.name, e.score, e.replay_id FROM daily_entries e JOIN players p ON p.id = e.player_id"
                             " WHERE e.day = ? AND p.banned = 0 ORDER BY e.score DESC, e.created ASC LIMIT 50",
                             {P(day)});
        if (!top.ok) return refuse(503, "storage unavailable");
        entries = text(boardEntries(top, "score", open));
        // Not from inside a group still to be committed; and any dates may
        // be asked for, so the cache stays small.
        if (!app.db.grouped) {
            if (app.dailyBoards.size() >= 64) app.dailyBoards.clear();
            app.dailyBoards.emplace(cached, entries);
        }
    }
    // The cached entries are already JSON text: the answer is put together around them.
    std::string body = "{\"date\":\"" + day + "\",\"entries\":" + entries;
    if (!open) body += ",\"opens\":\"" + isoTime(opens) + "\"";
    if (who) {
        Result mine = dbQuery(app.db, "SELECT score FROM daily_entries WHERE day = ? AND player_id = ?", {P(day), P(who->id)});
        if (mine.ok && !mine.rows.empty()) {
            json me = rankOf(app, day, mine.rows[0].integer(0));
            me["score"] = mine.rows[0].integer(0);
            body += ",\"you\":" + text(me);
        }
    }
    return okText(body + "}");
}

// ---- Record boards ----

Reply storeRecords(App& app, int64_t playerId, const Replay& replay, const std::string& bytes, const VerifiedGame& game) {
    int64_t now = nowMs(app);
    Transaction t(app.db);
    if (!t.open) return refuse(503, "storage unavailable");
    // Another player's game is refused before anything else; a game beyond
    // none of the player's bests keeps no replay.
    if (int status = gameOwner(app, playerId, replayGameDigest(replay), nullptr)) return ownerRefusal(status);
    Result mine = dbQuery(app.db, "SELECT board, value FROM records WHERE player_id = ?", {P(playerId)});
    if (!mine.ok) return refuse(503, "storage unavailable");
    bool improves = false;
    json boards = json::array();
    for (const RecordBoardDef& b : RecordBoards) {
        if (!boardTakes(b, replay.header)) continue;
        int64_t value = boardValue(b, game);
        if (b.seconds && value <= 0) continue;
        bool best = true;
        for (auto& row : mine.rows)
            if (row[0] == b.name && row.integer(1) >= value) best = false;
        improves = improves || best;
        boards.push_back(json{{"board", b.name}, {"value", value}, {"best", false}});
    }
    if (!improves) return answer(200, json{{"boards", boards}});
    boards = json::array();
    int64_t replayId = 0;
    if (int status = storeGame(app, playerId, replay, bytes, &replayId)) return ownerRefusal(status);
    bool ok = true;
    for (const RecordBoardDef& b : RecordBoards) {
        if (!ok || !boardTakes(b, replay.header)) continue;
        int64_t value = boardValue(b, game);
        // A game that credited no time (left from the pause page) is on no time board.
        if (b.seconds && value <= 0) continue;
        Result up = dbQuery(app.db,
                            "INSERT INTO records (board, player_id, value, replay_id, created) VALUES (?, ?, ?, ?, ?)"
                            " ON CONFLICT (board, player_id) DO UPDATE SET value = excluded.value,"
                            " replay_id = excluded.replay_id, created = excluded.created"
                            " WHERE excluded.value > records.value",
                            {P(b.name), P(playerId), P(value), P(replayId), P(now)});
        ok = up.ok;
        boards.push_back(json{{"board", b.name}, {"value", value}, {"best", up.changes == 1}});
    }
    if (!ok || !t.commit()) return refuse(503, "storage unavailable");
    return answer(201, json{{"replay", replayId}, {"boards", boards}});
}

Reply recordsSubmit(App& app, const Player& who, const std::string& body) {
    Replay replay;
    std::string why;
    if (!readReplay(body, replay, why)) return refuse(422, why);
    switch (recordRefusal(replay.header)) {
        case RecordTaken: break;
        case RecordMultiPlayer:
        case RecordChallenge: return refuse(422, "records are set by one-player games outside the challenges");
        case RecordHinted: return refuse(422, "a game with hints sets no record");
        case RecordNoBoardMode: return refuse(422, "this mode keeps no record");
    }
    if (int status = gameOwner(app, who.id, replayGameDigest(replay), nullptr)) return ownerRefusal(status);
    Reply pending;
    pending.verify = true;
    pending.replay = body;
    int64_t playerId = who.id;
    pending.finish = [playerId, replay](App& a, const VerifyResult& v) {
        if (!v.ok) return refuse(422, v.reason);
        if (v.game.hintsUsed > 0) return refuse(422, "a game with hints sets no record");
        return storeRecords(a, playerId, replay, v.replay, v.game);
    };
    return pending;
}

Reply showRecords(App& app, const std::string& board) {
    if (!recordBoard(board.c_str())) return refuse(404, "no such board");
    Result top = dbQuery(app.db,
                         "SELECT p.name, r.value, r.replay_id FROM records r JOIN players p ON p.id = r.player_id"
                         " WHERE r.board = ? AND p.banned = 0 ORDER BY r.value DESC, r.created ASC LIMIT 50",
                         {P(board)});
    if (!top.ok) return refuse(503, "storage unavailable");
    return answer(200, json{{"board", board}, {"entries", boardEntries(top, "value")}});
}

// ---- Online games ----

struct Game {
    int64_t id = 0;
    std::string code;
    int64_t owner = 0;
    int players = 0, turns = 0, turnSeconds = 0;
    std::string status;  // waiting, running, ended
    uint64_t seed = 0;
    RulesState state{};
    int64_t shots = 0, events = 0;
    int64_t deadline = 0;  // ms, 0 when no clock runs
    int currentSeat = 0;
    uint32_t computerRandom = 0;
    bool rated = false;
};

struct Seat {
    int seat;
    int64_t playerId;
    std::string name;
    bool computer;
    int timeouts;
};

const char* const GameColumns =
    "id, code, owner, players, turns, turn_seconds, status, seed, state, shots, events, deadline, current_seat,"
    " computer_random, rated";

bool readGame(const Row& r, Game& g) {
    g.id = r.integer(0);
    g.code = r[1];
    g.owner = r.integer(2);
    g.players = (int)r.integer(3);
    g.turns = (int)r.integer(4);
    g.turnSeconds = (int)r.integer(5);
    g.status = r[6];
    g.seed = (uint64_t)r.integer(7);
    if (!r.null[8]) {
        if (r[8].size() != RulesStateBytes) return false;
        getRulesState(reinterpret_cast<const uint8_t*>(r[8].data()), g.state);
    }
    g.shots = r.integer(9);
    g.events = r.integer(10);
    g.deadline = r.integer(11);
    g.currentSeat = (int)r.integer(12);
    g.computerRandom = (uint32_t)r.integer(13);
    g.rated = r.integer(14) != 0;
    return true;
}

// 1: found, 0: none, -1: storage failed.
int loadGame(App& app, const std::string& code, Game& g) {
    Result r = dbQuery(app.db, std::string("SELECT ") + GameColumns + " FROM games WHERE code = ?", {P(code)});
    if (!r.ok) return -1;
    if (r.rows.empty()) return 0;
    return readGame(r.rows[0], g) ? 1 : -1;
}

const char* const SeatQuery =
    "SELECT s.seat, s.player_id, p.name, s.computer, s.timeouts FROM seats s JOIN players p ON p.id = s.player_id";

std::vector<Seat> seatsOf(const Result& r) {
    std::vector<Seat> seats;
    for (auto& row : r.rows)
        seats.push_back(Seat{(int)row.integer(0), row.integer(1), row[2], row.integer(3) != 0, (int)row.integer(4)});
    return seats;
}

std::vector<Seat> loadSeats(App& app, int64_t gameId) {
    return seatsOf(dbQuery(app.db, std::string(SeatQuery) + " WHERE s.game_id = ? ORDER BY s.seat", {P(gameId)}));
}

// The game by its code, and its seats when asked (one round trip); false
// with the answer to give instead (404, 503).
bool findGame(App& app, const std::string& code, Game& g, Reply& refused, std::vector<Seat>* seats = nullptr) {
    std::vector<Statement> batch{{std::string("SELECT ") + GameColumns + " FROM games WHERE code = ?", {P(code)}}};
    if (seats)
        batch.push_back({std::string(SeatQuery) + " WHERE s.game_id = (SELECT id FROM games WHERE code = ?) ORDER BY s.seat",
                         {P(code)}});
    std::vector<Result> r = dbBatch(app.db, batch);
    bool ok = r[0].ok && (!seats || r[1].ok);
    if (ok && !r[0].rows.empty() && readGame(r[0].rows[0], g)) {
        if (seats) *seats = seatsOf(r[1]);
        return true;
    }
    refused = ok && r[0].rows.empty() ? refuse(404, "no such game") : refuse(503, "storage unavailable");
    return false;
}

// Changes to a game gathered in memory, written in one transaction whose
// update only lands if nobody else moved the game meanwhile.
struct GameWrite {
    Game before;
    Game after;
    std::vector<GameEvent> events;
    int64_t shotOfAnswer = -1;  // the shot event that keeps the answer
    std::string answerText;
    std::vector<std::pair<int, int>> seatTimeouts;  // seat, timeouts
    std::vector<int> seatsComputer;
};

void addEvent(GameWrite& w, EventKind kind, GameEvent e) {
    e.n = ++w.after.events;
    e.type = EventKindNames[kind];
    w.events.push_back(std::move(e));
}

std::vector<int32_t> scoreList(const Game& g) {
    return std::vector<int32_t>(g.state.scores + 1, g.state.scores + 1 + g.players);
}
json scoresOf(const Game& g) { return json(scoreList(g)); }

void endIfDone(GameWrite& w) {
    Game& g = w.after;
    if (g.state.turnsLeft > 0) return;
    g.status = "ended";
    g.deadline = 0;
    int best = 1;
    bool tie = false;
    for (int i = 2; i <= g.players; ++i) {
        if (g.state.scores[i] > g.state.scores[best]) best = i, tie = false;
        else if (g.state.scores[i] == g.state.scores[best]) tie = true;
    }
    GameEvent e;
    e.scores = scoreList(g);
    e.winner = tie ? 0 : best;
    addEvent(w, EventEnd, e);
}

// One turn at (side, position) by the seat whose turn it is.
json playOne(GameWrite& w, ShooterSide side, int position, EventKind kind, bool computer, int64_t now) {
    Game& g = w.after;
    int seat = g.state.currentPlayer;
    Turn t = playTurn(g.state, side, position);
    g.state = t.after;
    g.shots = g.state.stats.shotsFired;
    g.currentSeat = g.state.currentPlayer;
    g.deadline = now + (int64_t)g.turnSeconds * 1000;
    GameEvent e;
    e.seat = seat;
    e.side = (int)side;
    e.position = position;
    e.shot = g.shots - 1;
    e.check = stateCheckValue(g.state);
    e.reached = t.outcome.reached;
    e.scoreChange = t.outcome.scoreChange;
    e.computer = computer;
    addEvent(w, kind, e);
    endIfDone(w);
    // The shooter's answer: the event's own fields.
    json body = eventJson(w.events.back());
    body.erase("n");
    body.erase("type");
    return body;
}

ShotPlace computerChoice(Game& g) {
    // The server keeps no shooter: every seat thinks from the same place.
    return chooseShot(Normal, seatView(g.state, ShotPlace{Bottom, 5}), g.computerRandom).place;
}

// Seats the computer has taken over play at once, in turn.
void playComputers(GameWrite& w, const std::vector<Seat>& seats, int64_t now) {
    auto isComputer = [&](int seat) {
        for (int s : w.seatsComputer)
            if (s == seat) return true;
        for (auto& s : seats)
            if (s.seat == seat) return s.computer;
        return false;
    };
    for (int i = 0; i < MaxComputerTurns && w.after.status == "running" && isComputer(w.after.state.currentPlayer); ++i) {
        ShotPlace p = computerChoice(w.after);
        playOne(w, p.side, p.position, EventShot, true, now);
    }
}

// 0 written, 409 somebody moved the game first, 503 the storage failed.
// With `lateRefusal` the write may wait for the group's next round trip,
// the request answering that instead should somebody have moved the game.
int writeGame(App& app, GameWrite& w, const char* lateRefusal) {
    const Game& g = w.after;
    uint8_t bytes[RulesStateBytes];
    std::string state(reinterpret_cast<const char*>(bytes), (size_t)(putRulesState(bytes, g.state) - bytes));
    // Every write only if nobody moved the game meanwhile.
    std::vector<Statement> batch;
    batch.push_back({"UPDATE games SET status = ?, seed = ?, state = ?, shots = ?, events = ?, deadline = ?,"
                     " current_seat = ?, computer_random = ? WHERE id = ? AND events = ?",
                     {P(g.status), P((int64_t)g.seed), PBlob(state), P(g.shots), P(g.events),
                      g.deadline ? P(g.deadline) : PNull(), P(g.currentSeat), P((int64_t)g.computerRandom), P(g.id),
                      P(w.before.events)}});
    int64_t now = nowMs(app);
    for (const GameEvent& e : w.events) {
        bool keeps = e.type == EventKindNames[EventShot] && !e.computer && e.shot == w.shotOfAnswer;
        batch.push_back({"INSERT INTO events (game_id, n, kind, body, shot, answer, created) VALUES (?, ?, ?, ?, ?, ?, ?)",
                         {P(g.id), P(e.n), P(e.type), P(text(eventJson(e))), keeps ? P(w.shotOfAnswer) : PNull(),
                          keeps ? P(w.answerText) : PNull(), P(now)}});
    }
    for (auto& [seat, timeouts] : w.seatTimeouts)
        batch.push_back({"UPDATE seats SET timeouts = ? WHERE game_id = ? AND seat = ?", {P(timeouts), P(g.id), P(seat)}});
    for (int seat : w.seatsComputer)
        batch.push_back({"UPDATE seats SET computer = 1 WHERE game_id = ? AND seat = ?", {P(g.id), P(seat)}});
    if (g.status == "ended" && w.before.status != "ended")
        for (int i = 1; i <= g.players; ++i)
            batch.push_back({"UPDATE seats SET score = ? WHERE game_id = ? AND seat = ?",
                             {P((int64_t)g.state.scores[i]), P(g.id), P(i)}});
    int status = dbGuardedWrite(app.db, batch, lateRefusal ? refuse(409, lateRefusal).body : std::string());
    if (status) return status;
    if (!w.events.empty()) dbNotify(app.db, std::to_string(g.id) + " " + std::to_string(g.events));
    return 0;
}

// A rated game's end moves its players' ratings in the same transaction, so
// the end event that tells them is never stored without them.
bool rateEnd(App& app, GameWrite& w) {
    if (!w.after.rated || w.after.status != "ended" || w.before.status == "ended") return true;
    std::vector<RatedSeat> rated;
    for (auto& s : loadSeats(app, w.after.id)) {
        bool replaced = s.computer || std::find(w.seatsComputer.begin(), w.seatsComputer.end(), s.seat) != w.seatsComputer.end();
        rated.push_back({s.seat, s.playerId, s.name, replaced});
    }
    for (GameEvent& e : w.events)
        if (e.type == EventKindNames[EventEnd]) return rateGame(app.db, w.after.id, rated, e.winner, nowMs(app), e.ratings);
    return true;
}

// Writes and commits; tells the streams. 0 fine, 409 raced, 503 storage.
int commitGame(App& app, Transaction& t, GameWrite& w, const char* lateRefusal = nullptr) {
    // A rated end is written at once, never deferred: were its write to find
    // the game moved later, the ratings it moved would stay.
    bool rates = w.after.rated && w.after.status == "ended" && w.before.status != "ended";
    if (!rateEnd(app, w)) return 503;
    if (int status = writeGame(app, w, rates ? nullptr : lateRefusal)) return status;
    if (!t.commit()) return 503;
    if (app.published && !w.events.empty()) app.published(w.after.id, w.after.events);
    return 0;
}

// No I or O: a code read aloud or off a small screen is not mistaken.
constexpr char CodeAlphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZ";
constexpr size_t CodeLength = 8;

std::string newCode() {
    std::string code;
    while (code.size() < CodeLength) {
        uint8_t raw[16];
        randomBytes(raw, sizeof raw);
        // 240 is 10 x 24: beyond it a letter would come up more often.
        for (uint8_t b : raw)
            if (b < 240 && code.size() < CodeLength) code += CodeAlphabet[b % 24];
    }
    return code;
}

Reply createGame(App& app, const Player& who, const json& body) {
    int64_t players, turns, turnSeconds;
    if (!getInt(body, "players", players) || !getInt(body, "turns", turns) || !getInt(body, "turnSeconds", turnSeconds))
        return refuse(400, "expected {\"players\": 2..6, \"turns\": N, \"turnSeconds\": S}");
    if (players < 2 || players > 6) return refuse(400, "players is 2..6");
    if (turns < 1 || turns > 1000) return refuse(400, "turns is 1..1000");
    if (turnSeconds < 1 || turnSeconds > 7 * 86400) return refuse(400, "turnSeconds is 1..604800");
    int64_t now = nowMs(app);
    for (int attempt = 0; attempt < 8; ++attempt) {
        std::string code = newCode();
        Transaction t(app.db);
        if (!t.open) return refuse(503, "storage unavailable");
        Result g = dbQuery(app.db,
                           "INSERT INTO games (code, owner, players, turns, turn_seconds, status, events, created)"
                           " VALUES (?, ?, ?, ?, ?, 'waiting', 1, ?) RETURNING id",
                           {P(code), P(who.id), P(players), P(turns), P(turnSeconds), P(now)});
        if (g.conflict) continue;
        bool ok = g.ok && !g.rows.empty();
        int64_t id = ok ? g.rows[0].integer(0) : 0;
        GameEvent join;
        join.n = 1;
        join.type = EventKindNames[EventJoin];
        join.seat = 1;
        join.name = who.name;
        ok = ok && dbQuery(app.db, "INSERT INTO seats (game_id, seat, player_id) VALUES (?, 1, ?)", {P(id), P(who.id)}).ok;
        ok = ok && dbQuery(app.db, "INSERT INTO events (game_id, n, kind, body, created) VALUES (?, 1, 'join', ?, ?)",
                           {P(id), P(text(eventJson(join))), P(now)}).ok;
        if (!ok || !t.commit()) return refuse(503, "storage unavailable");
        return answer(201, json{{"code", code}, {"seat", 1}});
    }
    return refuse(503, "no free game code");
}

// Every seat taken: the server deals, with a seed of its own.
void deal(GameWrite& w, int64_t now) {
    Game& a = w.after;
    uint8_t raw[8];
    randomBytes(raw, sizeof raw);
    a.seed = 0;
    for (int i = 0; i < 8; ++i) a.seed |= (uint64_t)raw[i] << (8 * i);
    a.seed &= (1ULL << 53) - 1;
    a.state = newGame(startUpState().board, a.seed, a.players, a.turns);
    a.computerRandom = computerSeed(a.state.board);
    a.status = "running";
    a.currentSeat = a.state.currentPlayer;
    a.deadline = now + (int64_t)a.turnSeconds * 1000;
    GameEvent e;
    e.seed = a.seed;
    e.players = a.players;
    e.turns = a.turns;
    e.first = a.state.currentPlayer;
    e.turnSeconds = a.turnSeconds;
    e.check = stateCheckValue(a.state);
    addEvent(w, EventStart, e);
}

Reply joinGame(App& app, const Player& who, const std::string& code) {
    Transaction t(app.db);
    if (!t.open) return refuse(503, "storage unavailable");
    Game g;
    Reply refused;
    std::vector<Seat> seats;
    if (!findGame(app, code, g, refused, &seats)) return refused;
    for (auto& s : seats)
        if (s.playerId == who.id) return answer(200, json{{"code", code}, {"seat", s.seat}});
    if (g.status != "waiting" || (int)seats.size() >= g.players) return refuse(409, "this game has no free seat");
    int seat = (int)seats.size() + 1;
    int64_t now = nowMs(app);
    if (!dbQuery(app.db, "INSERT INTO seats (game_id, seat, player_id) VALUES (?, ?, ?)", {P(g.id), P(seat), P(who.id)}).ok)
        return refuse(409, "this game has no free seat");
    GameWrite w{g, g, {}, -1, {}, {}, {}};
    GameEvent joined;
    joined.seat = seat;
    joined.name = who.name;
    addEvent(w, EventJoin, joined);
    if (seat == g.players) deal(w, now);
    int status = commitGame(app, t, w);
    if (status) return refuse(status, status == 409 ? "the game changed meanwhile; try again" : "storage unavailable");
    return answer(200, json{{"code", code}, {"seat", seat}});
}

Reply playShot(App& app, const Player& who, const std::string& code, const json& body) {
    int64_t shot, side, position;
    if (!getInt(body, "shot", shot) || !getInt(body, "side", side) || !getInt(body, "position", position))
        return refuse(400, "expected {\"shot\": N, \"side\": 0..3, \"position\": 1..10}");
    if (side < 0 || side > 3 || position < 1 || position > 10) return refuse(400, "side is 0..3 and position 1..10");
    Transaction t(app.db);
    if (!t.open) return refuse(503, "storage unavailable");
    Game g;
    Reply refused;
    std::vector<Seat> seats;
    if (!findGame(app, code, g, refused, &seats)) return refused;
    const Seat* mine = nullptr;
    for (auto& s : seats)
        if (s.playerId == who.id) mine = &s;
    if (!mine) return refuse(403, "not your game");
    if (shot < g.shots || g.status == "ended") {
        // The same shot again, its answer lost on the way: the same answer.
        Result again = dbQuery(app.db, "SELECT body, answer FROM events WHERE game_id = ? AND shot = ? AND answer IS NOT NULL",
                               {P(g.id), P(shot)});
        if (again.ok && !again.rows.empty()) {
            json was = json::parse(again.rows[0][0], nullptr, false);
            if (!was.is_discarded() && was.value("seat", 0) == mine->seat && was.value("side", -1) == side &&
                was.value("position", -1) == position)
                return okText(again.rows[0][1]);
        }
        return refuse(409, g.status == "ended" ? "the game is over" : "that shot was played already");
    }
    if (g.status != "running") return refuse(409, "the game has not started");
    if (g.state.currentPlayer != mine->seat || mine->computer) return refuse(403, "not your turn");
    if (shot != g.shots) return refuse(409, "shot number ahead of the game");
    int64_t now = nowMs(app);
    GameWrite w{g, g, {}, shot, {}, {}, {}};
    if (mine->timeouts) w.seatTimeouts.push_back({mine->seat, 0});
    json played = playOne(w, (ShooterSide)side, (int)position, EventShot, false, now);
    playComputers(w, seats, now);
    json out = played;
    out["scores"] = scoresOf(w.after);
    out["next"] = w.after.state.currentPlayer;
    out["turnsLeft"] = w.after.state.turnsLeft;
    out["status"] = w.after.status;
    out["events"] = w.after.events;
    w.answerText = text(out);
    const char* moved = "the game moved meanwhile";
    int status = commitGame(app, t, w, moved);
    if (status) return refuse(status, status == 409 ? moved : "storage unavailable");
    return okText(w.answerText);
}

json gameSummary(const Game& g, const std::vector<Seat>& seats) {
    json s = json::array();
    for (auto& seat : seats)
        s.push_back(json{{"seat", seat.seat}, {"name", seat.name}, {"computer", seat.computer}, {"timeouts", seat.timeouts},
                         {"score", g.status == "waiting" ? 0 : g.state.scores[seat.seat]}});
    json out{{"code", g.code},  {"players", g.players}, {"turns", g.turns}, {"turnSeconds", g.turnSeconds},
             {"status", g.status}, {"seats", s},    {"events", g.events}, {"rated", g.rated}};
    if (g.status == "running") {
        out["current"] = g.state.currentPlayer;
        out["shot"] = g.shots;
        out["deadline"] = g.deadline;
        out["turnsLeft"] = g.state.turnsLeft;
    }
    return out;
}

Reply showGame(App& app, const std::string& code) {
    Game g;
    Reply refused;
    std::vector<Seat> seats;
    if (!findGame(app, code, g, refused, &seats)) return refused;
    json out = gameSummary(g, seats);
    json history = json::array();
    for (auto& e : eventsAfter(app, g.id, 0)) {
        json body = json::parse(e.body, nullptr, false);
        if (!body.is_discarded()) history.push_back(body);
    }
    out["history"] = history;
    return answer(200, out);
}

Reply myGames(App& app, const Player& who) {
    Result r = dbQuery(app.db,
                       std::string("SELECT g.") + GameColumns + ", s.seat FROM games g JOIN seats s ON s.game_id = g.id"
                       " WHERE s.player_id = ? ORDER BY g.id DESC LIMIT 100",
                       {P(who.id)});
    if (!r.ok) return refuse(503, "storage unavailable");
    std::vector<std::pair<int, json>> listed;
    for (auto& row : r.rows) {
        Game g;
        if (!readGame(row, g)) continue;
        int seat = (int)row.integer(15);
        bool toPlay = g.status == "running" && g.currentSeat == seat;
        json item{{"code", g.code}, {"status", g.status}, {"seat", seat}, {"yourTurn", toPlay}, {"players", g.players}};
        if (g.status == "running") item["deadline"] = g.deadline;
        if (g.status == "ended") item["scores"] = scoresOf(g);
        listed.push_back({toPlay ? 0 : g.status == "running" ? 1 : g.status == "waiting" ? 2 : 3, item});
    }
    std::stable_sort(listed.begin(), listed.end(), [](auto& a, auto& b) { return a.first < b.first; });
    json games = json::array();
    for (auto& [order, item] : listed) games.push_back(item);
    return answer(200, json{{"games", games}});
}

void timeOut(App& app, const std::string& code) {
    Transaction t(app.db);
    if (!t.open) return;
    Game g;
    int64_t now = nowMs(app);
    if (loadGame(app, code, g) != 1 || g.status != "running" || !g.deadline || g.deadline > now) return;
    std::vector<Seat> seats = loadSeats(app, g.id);
    int seat = g.state.currentPlayer;
    int timeouts = 1;
    for (auto& s : seats)
        if (s.seat == seat) timeouts = s.timeouts + 1;
    GameWrite w{g, g, {}, -1, {}, {}, {}};
    ShotPlace p = computerChoice(w.after);
    playOne(w, p.side, p.position, EventTimeout, true, now);
    w.seatTimeouts.push_back({seat, timeouts});
    if (timeouts >= 3) {
        w.seatsComputer.push_back(seat);
        GameEvent e;
        e.seat = seat;
        e.skill = "normal";
        addEvent(w, EventReplaced, e);
    }
    playComputers(w, seats, now);
    commitGame(app, t, w);
}

// ---- Static files ----

const char* contentType(const std::string& path) {
    static const std::pair<const char*, const char*> types[] = {
        {".html", "text/html; charset=utf-8"}, {".js", "text/javascript"}, {".wasm", "application/wasm"},
        {".data", "application/octet-stream"}, {".css", "text/css"},       {".png", "image/png"},
        {".ico", "image/x-icon"},              {".json", "application/json"}, {".ogg", "audio/ogg"},
        {".svg", "image/svg+xml"},             {".txt", "text/plain; charset=utf-8"}};
    for (auto& [ext, type] : types) {
        size_t n = std::strlen(ext);
        if (path.size() >= n && path.compare(path.size() - n, n, ext) == 0) return type;
    }
    return "application/octet-stream";
}

// The file's real path when it is a regular file inside the site; the
// network side streams it from there.
bool fileWithin(const std::string& root, const std::string& relative, std::string& out) {
    char rootReal[PATH_MAX], fileReal[PATH_MAX];
    if (!realpath(root.c_str(), rootReal)) return false;
    std::string full = std::string(rootReal) + "/" + relative;
    // realpath follows every link: what it names must still be inside the site.
    if (!realpath(full.c_str(), fileReal)) return false;
    std::string real = fileReal, base = std::string(rootReal) + "/";
    if (real.rfind(base, 0) != 0) return false;
    struct stat st;
    if (stat(fileReal, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    out = real;
    return true;
}

int unhex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

Reply staticFile(App& app, const std::string& path) {
    if (app.site.empty()) return refuse(404, "not found");
    std::string decoded;
    for (size_t i = 0; i < path.size(); ++i) {
        if (path[i] == '%' && i + 2 < path.size() && unhex(path[i + 1]) >= 0 && unhex(path[i + 2]) >= 0) {
            decoded += (char)(unhex(path[i + 1]) * 16 + unhex(path[i + 2]));
            i += 2;
        } else {
            decoded += path[i];
        }
    }
    if (decoded.find('\0') != std::string::npos || decoded.find('\\') != std::string::npos) return refuse(404, "not found");
    std::string relative;
    for (auto& part : split(decoded)) {
        if (part == ".." || (!part.empty() && part[0] == '.')) return refuse(404, "not found");
        if (part.empty()) continue;
        relative += (relative.empty() ? "" : "/") + part;
    }
    if (relative.empty() || decoded.back() == '/') relative += (relative.empty() ? "" : "/") + std::string("index.html");
    Reply r;
    if (!fileWithin(app.site, relative, r.file)) return refuse(404, "not found");
    r.type = contentType(relative);
    return r;
}

// ---- Routes ----

enum Access : int32_t { Public, MaySignIn, SignedIn };

// What a handler gets: the request, its path's parts under /api, the player
// (id 0 when signed out) and the body when the endpoint takes JSON.
struct Call {
    const Request& req;
    const std::vector<std::string>& parts;
    const std::string& query;
    const Player& who;
    const json& body;
    int64_t now;
};

struct Endpoint {
    const char* method;
    const char* path;  // under /api/, "*" for any one part
    Access access;
    bool jsonBody;     // the body must be a JSON object (400 otherwise)
    size_t bodyLimit;
    Reply (*handle)(App& app, const Call& c);
};

Reply showReplay(App& app, const Call& c) {
    int64_t id;
    if (!parseId(c.parts[1], id)) return refuse(404, "no such replay");
    Result r = dbQuery(app.db, "SELECT bytes, player_id FROM replays WHERE id = ?", {P(id)});
    if (!r.ok) return refuse(503, "storage unavailable");
    if (r.rows.empty()) return refuse(404, "no such replay");
    // A daily game shows the day's seed: closed to all but its player while
    // the day can still be played.
    Result daily = dbQuery(app.db, "SELECT day FROM daily_entries WHERE replay_id = ? ORDER BY day DESC LIMIT 1", {P(id)});
    if (!daily.ok) return refuse(503, "storage unavailable");
    if (c.who.id != r.rows[0].integer(1)) {
        // Any game of a seed still being played is closed, whichever board
        // it went to: a record entry would show the day's seed as well.
        std::vector<std::string> days;
        if (!daily.rows.empty()) days.push_back(daily.rows[0][0]);
        Replay replay;
        char why[200];
        const std::string& bytes = r.rows[0][0];
        if (daily.rows.empty() &&
            decodeReplay(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &replay, why, sizeof why))
            for (const std::string& day : {dayOf(c.now), dayOf(c.now - 86400000)})
                if (c.now < dailyOpensMs(day) && replay.header.seed == dailySeed(app, day)) days.push_back(day);
        for (const std::string& day : days) {
            int64_t opens = dailyOpensMs(day);
            if (c.now < opens)
                return answer(403, json{{"error", "a game of a daily still being played"}, {"opens", isoTime(opens)}});
        }
    }
    Reply out;
    out.body = r.rows[0][0];
    out.type = "application/octet-stream";
    return out;
}

Reply streamGame(App& app, const Call& c) {
    Game g;
    Reply r;
    if (!findGame(app, c.parts[1], g, r)) return r;
    r.stream = true;
    r.gameId = g.id;
    std::string from = c.req.lastEventId.empty() ? queryValue(c.query, "after") : c.req.lastEventId;
    if (!from.empty() && !parseId(from, r.after)) return refuse(400, "Last-Event-ID is a number");
    return r;
}

// Every endpoint once.
const Endpoint Endpoints[] = {
    {"GET", "daily", Public, false, BodyLimit,
     [](App&, const Call& c) {
         return answer(200, json{{"date", dayOf(c.now)}, {"rulesVersion", RulesVersion}, {"mode", DailyMode}});
     }},
    {"GET", "daily/board", MaySignIn, false, BodyLimit,
     [](App& app, const Call& c) { return dailyBoard(app, c.query, c.who.id ? &c.who : nullptr); }},
    {"GET", "replays/*", MaySignIn, false, BodyLimit, showReplay},
    {"GET", "records/*", Public, false, BodyLimit, [](App& app, const Call& c) { return showRecords(app, c.parts[1]); }},
    {"GET", "games/*", Public, false, BodyLimit, [](App& app, const Call& c) { return showGame(app, c.parts[1]); }},
    {"GET", "games/*/events", Public, false, BodyLimit, streamGame},
    {"POST", "players", Public, true, BodyLimit, [](App& app, const Call& c) { return createPlayer(app, c.body); }},
    {"GET", "my/games", SignedIn, false, BodyLimit, [](App& app, const Call& c) { return myGames(app, c.who); }},
    {"POST", "daily/start", SignedIn, false, BodyLimit, [](App& app, const Call& c) { return dailyStart(app, c.who); }},
    {"POST", "daily/progress", SignedIn, false, WitnessBodyLimit,
     [](App& app, const Call& c) {
         WitnessAnswer a = dailyProgress(app.db, app.dailyTiming, nowMs(app), c.who.id, c.req.body);
         Reply r = okText(a.body);
         r.status = a.status;
         return r;
     }},
    {"POST", "daily/submit", SignedIn, false, ReplayBodyLimit,
     [](App& app, const Call& c) { return dailySubmit(app, c.who, c.req.body); }},
    {"POST", "records/submit", SignedIn, false, ReplayBodyLimit,
     [](App& app, const Call& c) { return recordsSubmit(app, c.who, c.req.body); }},
    {"POST", "games", SignedIn, true, BodyLimit, [](App& app, const Call& c) { return createGame(app, c.who, c.body); }},
    {"POST", "games/*/join", SignedIn, false, BodyLimit,
     [](App& app, const Call& c) { return joinGame(app, c.who, c.parts[1]); }},
    {"POST", "games/*/shots", SignedIn, true, BodyLimit,
     [](App& app, const Call& c) { return playShot(app, c.who, c.parts[1], c.body); }},
    {"POST", "games/*/rematch", SignedIn, false, BodyLimit,
     [](App& app, const Call& c) { return askRematch(app, c.who.id, c.parts[1]); }},
    {"POST", "play-now", SignedIn, false, BodyLimit, [](App& app, const Call& c) { return playNowJoin(app, c.who.id); }},
    {"GET", "play-now", SignedIn, false, BodyLimit, [](App& app, const Call& c) { return playNowState(app, c.who.id); }},
    {"DELETE", "play-now", SignedIn, false, BodyLimit,
     [](App& app, const Call& c) { return playNowLeave(app, c.who.id); }},
    {"GET", "ratings", MaySignIn, false, BodyLimit, [](App& app, const Call& c) { return showRatings(app, c.who.id); }},
    {"GET", "players/*", Public, false, BodyLimit, [](App& app, const Call& c) { return showPlayer(app, c.parts[1]); }},
};

bool matches(const char* pattern, const std::vector<std::string>& parts) {
    std::vector<std::string> want = split(std::string("/") + pattern);
    if (want.size() != parts.size()) return false;
    for (size_t i = 0; i < want.size(); ++i)
        if (want[i] != "*" && want[i] != parts[i]) return false;
    return true;
}

// The endpoint of a path (no query), null when none.
const Endpoint* endpointFor(const std::string& method, const std::string& path) {
    if (path.rfind("/api/", 0) != 0) return nullptr;
    std::vector<std::string> parts = split(path.substr(4));
    for (const Endpoint& e : Endpoints)
        if (method == e.method && matches(e.path, parts)) return &e;
    return nullptr;
}

}  // namespace

int64_t wallClockMs() {
    timespec t;
    clock_gettime(CLOCK_REALTIME, &t);
    return t.tv_sec * 1000LL + t.tv_nsec / 1000000;
}

size_t bodyLimit(const std::string& method, const std::string& target) {
    const Endpoint* e = endpointFor(method, target.substr(0, target.find('?')));
    return e ? e->bodyLimit : BodyLimit;
}

bool appOpen(App& app, const std::string& dbUrl, bool sqliteFullSync, std::string& error) {
    if (!dbOpen(app.db, dbUrl, sqliteFullSync, error) || !dbMigrate(app.db, error)) return false;
    // The first start makes the secret; every later start and every other
    // server on the same database reads the same one.
    uint8_t raw[32];
    if (!randomBytes(raw, sizeof raw)) {
        error = "no randomness";
        return false;
    }
    dbQuery(app.db, "INSERT INTO settings (name, value) VALUES ('secret', ?) ON CONFLICT DO NOTHING", {P(hex(raw, 32))});
    Result r = dbQuery(app.db, "SELECT value FROM settings WHERE name = 'secret'");
    if (!r.ok || r.rows.empty()) {
        error = "cannot read the server secret: " + r.error;
        return false;
    }
    app.secret = r.rows[0][0];
    return true;
}

int checkSecret(App& app, const std::string& authorization, std::string& why) {
    Request req;
    req.authorization = authorization;
    Player who;
    return authenticate(app, req, who, why);
}

bool banPlayer(App& app, const std::string& name) {
    Result r = dbQuery(app.db, "UPDATE players SET banned = 1 WHERE name_key = ?", {P(lower(name))});
    if (!r.ok || r.changes != 1) return false;
    dropBoards(app);
    dbNotify(app.db, BoardsChanged);
    return true;
}

void dropBoards(App& app) {
    app.dailyBoards.clear();
    app.signedIn.clear();
}

std::vector<StoredEvent> eventsAfter(App& app, int64_t gameId, int64_t after) {
    std::vector<StoredEvent> out;
    Result r = dbQuery(app.db, "SELECT n, kind, body FROM events WHERE game_id = ? AND n > ? ORDER BY n",
                       {P(gameId), P(after)});
    for (auto& row : r.rows) out.push_back(StoredEvent{row.integer(0), row[1], row[2]});
    return out;
}

void runClocks(App& app) {
    Result due = dbQuery(app.db, "SELECT code FROM games WHERE status = 'running' AND deadline <= ? ORDER BY deadline LIMIT 100",
                         {P(nowMs(app))});
    for (auto& row : due.rows) timeOut(app, row[0]);
    playNowTick(app);
}

std::string openGame(App& app, const std::vector<int64_t>& players, int turns, int turnSeconds, bool rated) {
    int64_t now = nowMs(app);
    for (int attempt = 0; attempt < 8; ++attempt) {
        // Asked first: a refused insert would spoil the caller's transaction.
        std::string code = newCode();
        Result taken = dbQuery(app.db, "SELECT 1 FROM games WHERE code = ?", {P(code)});
        if (!taken.ok) return {};
        if (!taken.rows.empty()) continue;
        Result made = dbQuery(app.db,
                              "INSERT INTO games (code, owner, players, turns, turn_seconds, status, events, created, rated)"
                              " VALUES (?, ?, ?, ?, ?, 'waiting', 0, ?, ?) RETURNING id",
                              {P(code), P(players[0]), P((int)players.size()), P(turns), P(turnSeconds), P(now), P(rated ? 1 : 0)});
        if (!made.ok || made.rows.empty()) return {};
        Game g;
        if (loadGame(app, code, g) != 1) return {};
        GameWrite w{g, g, {}, -1, {}, {}, {}};
        for (size_t i = 0; i < players.size(); ++i) {
            Result name = dbQuery(app.db, "SELECT name FROM players WHERE id = ?", {P(players[i])});
            if (!name.ok || name.rows.empty() ||
                !dbQuery(app.db, "INSERT INTO seats (game_id, seat, player_id) VALUES (?, ?, ?)",
                         {P(g.id), P((int)i + 1), P(players[i])}).ok)
                return {};
            GameEvent joined;
            joined.seat = (int)i + 1;
            joined.name = name.rows[0][0];
            addEvent(w, EventJoin, joined);
        }
        deal(w, now);
        return writeGame(app, w, nullptr) == 0 ? code : std::string();
    }
    return {};
}

Reply route(App& app, const Request& req) {
    int64_t now = nowMs(app);
    Reply limitedReply;
    if (limited(app.addressBuckets, app.addressSweepMs, req.peer, app.limits.addressPerSecond, app.limits.addressBurst, now, limitedReply))
        return limitedReply;
    size_t q = req.target.find('?');
    std::string path = req.target.substr(0, q);
    std::string query = q == std::string::npos ? "" : req.target.substr(q + 1);
    if (path.empty() || path[0] != '/') return refuse(400, "bad target");
    std::vector<std::string> parts = split(path);
    const std::string& m = req.method;

    if (parts.size() == 2 && parts[0] == "r" && m == "GET") {
        int64_t id;
        if (!parseId(parts[1], id)) return refuse(404, "not found");
        Reply r;
        r.status = 302;
        r.type = "text/plain";
        r.headers.push_back({"Location", "/?replay=/api/replays/" + std::to_string(id)});
        return r;
    }
    if (parts.empty() || parts[0] != "api") {
        if (m != "GET" && m != "HEAD") return refuse(405, "method not allowed");
        return staticFile(app, path);
    }
    // HEAD asks what GET would answer; the network side leaves out the body.
    const Endpoint* e = endpointFor(m == "HEAD" ? "GET" : m, path);
    if (!e) return refuse(404, "no such endpoint");
    parts.erase(parts.begin());

    Player who;
    std::string why;
    if (e->access == SignedIn) {
        if (int status = authenticate(app, req, who, why)) return refuse(status, why);
        if (limited(app.playerBuckets, app.playerSweepMs, who.id, app.limits.playerPerSecond, app.limits.playerBurst, now,
                    limitedReply))
            return limitedReply;
    } else if (e->access == MaySignIn && !req.authorization.empty() && authenticate(app, req, who, why) != 0) {
        return refuse(401, why);
    }
    json body;
    if (e->jsonBody) {
        body = json::parse(req.body, nullptr, false);
        if (body.is_discarded() || !body.is_object()) return refuse(400, "the body is a JSON object");
    }
    Reply r = e->handle(app, Call{req, parts, query, who, body, now});
    r.player = who.id;
    // Guessing codes is slow: an unknown one costs many requests' worth.
    if (r.status == 404 && parts.size() >= 2 && parts[0] == "games" && app.limits.addressPerSecond > 0) {
        Bucket& b = app.addressBuckets.try_emplace(req.peer, Bucket{app.limits.addressBurst, now}).first->second;
        b.tokens = std::max(-app.limits.addressBurst, b.tokens - (UnknownCodeCost - 1));
    }
    return r;
}
