/*
 * Answers the game server's requests. route charges the caller's address, then sends a redirect, a
 * file of the site or the answer of the Endpoint that fits method and path, signing the player in
 * first where needed. A submitted replay takes two steps: the handler makes the cheap checks and
 * returns a Reply marked verify, and its finish function later stores the game from what the
 * verifier found. App holds what requests share: rate buckets, remembered sign-ins and cached
 * daily boards. Code that changes the tables behind those copies must drop them.
 */
#include "server/app.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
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
#include "server/games.h"
#include "server/rated.h"
#include "server/ratings.h"
#include "server/rematch.h"

using json = nlohmann::json;

namespace {

// A clock that does not jump when the wall clock is set, for spacing out work within this process.
// It has no fixed starting date, so its values must not be stored or compared with nowMs.
int64_t steadyMs() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000LL + t.tv_nsec / 1000000;
}

// The high half of a byte comes first: 0x3f gives "3f". Secret hashes are stored and compared as
// this text, so another letter case would stop the stored ones from matching.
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

// The letters the game's font draws; quotes and backslashes stay out of names.
bool validName(const std::string& name, std::string& why) {
    // This counts bytes, which equal characters here because the loop below lets only ASCII
    // through.
    if (name.size() < 3 || name.size() > 12) {
        why = "a name has 3 to 12 characters";
        return false;
    }
    for (char c : name) {
        bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                  std::strchr(" .-_!?", c) != nullptr;
        // strchr also finds the zero that ends its list, so a zero byte inside the name comes out
        // as ok and needs its own test.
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

// Makes the key names are compared by, while the name itself is kept as typed: Fox and FOX are one
// name. The cast is needed because tolower is undefined for a negative char.
std::string lower(std::string s) {
    for (char& c : s) c = (char)std::tolower((unsigned char)c);
    return s;
}

// Returns the raw text after the first matching key, without percent decoding. A missing key and
// an empty value look the same: asked for date, both "date=&after=5" and "after=5" give the empty
// string.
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

// Starts at 1 to step over the leading slash, so the path must have one. Empty parts are kept:
// "/api/daily/" has one part more than "/api/daily", and "/" gives a single empty part.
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
    // A rate of zero or less switches the limit off, and also keeps zero out of the division
    // below.
    if (perSecond <= 0) return true;
    // Refills for the time since the last call, never above burst, before one token is spent. At 5
    // a second, a bucket at 0.2 that waited 300 ms reaches 1.7 and is left with 0.7.
    b.tokens = std::min(burst, b.tokens + (double)(now - b.lastMs) * perSecond / 1000.0);
    b.lastMs = now;
    if (b.tokens >= 1) {
        b.tokens -= 1;
        return true;
    }
    // The seconds until a whole token is there, cut to an integer and raised by one: at 0.5 a
    // second an empty bucket needs 2 s and is told 3. The balance can be below zero after route's
    // charge for an unknown code, which makes the wait longer.
    retryAfter = (int)((1 - b.tokens) / perSecond) + 1;
    return false;
}

// True means refused, with the 429 in out; false means a token was spent or there is no limit.
// Addresses and players use it with separate maps and sweep marks.
template <typename Key>
bool limited(std::map<Key, Bucket>& buckets, int64_t& sweptMs, const Key& key, double perSecond, double burst,
             int64_t now, Reply& out) {
    if (perSecond <= 0) return false;
    // Forget buckets that have filled up again, so the map stays small; at
    // most once a second, or a crowd of addresses makes every request a sweep.
    if (buckets.size() > 100000 && now - sweptMs >= 1000) {
        sweptMs = now;
        // Dropping a full bucket loses nothing: the try_emplace below gives the key's next request
        // a full one again.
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
    // This process's own writes must drop the caches they touch themselves, as storeDaily and
    // banPlayer do; the check here is for writes made elsewhere.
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
    // Only the first colon splits, so further colons belong to the secret.
    size_t colon = cred.find(':');
    int64_t id;
    if (colon == std::string::npos || !parseId(cred.substr(0, colon), id)) {
        why = "the credentials are ID:SECRET";
        return 401;
    }
    std::string given = sha256Hex(cred.substr(colon + 1));
    // Has to come before the lookup, so that a ban written by another process empties signedIn
    // before it is read.
    noticeOtherWriters(app);
    // A known id with another secret falls through to the table and is judged there. The sizes are
    // compared first because CRYPTO_memcmp reads given.size() bytes from both sides; its running
    // time does not show where they differ.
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
    // Tested after the secret, so only somebody holding it is told of the ban. A banned player
    // never gets as far as signedIn below, which is why the lookup in memory has no ban test of
    // its own.
    if (r.rows[0].integer(2)) {
        why = "this player is banned";
        return 403;
    }
    who.id = id;
    who.name = r.rows[0][0];
    // A full map is emptied whole; the price is one more query for a player who comes back.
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
    // The plain secret appears only in the answer below. The table gets its hash, so it cannot be
    // told a second time.
    std::string secret = hex(raw, sizeof raw);
    Result r = dbQuery(app.db,
                       "INSERT INTO players (name, name_key, secret_hash, created) VALUES (?, ?, ?, ?) RETURNING id",
                       {P(name), P(lower(name)), P(sha256Hex(secret)), P(nowMs(app))});
    // The insert itself decides who gets a name; looking first would let two requests at the same
    // moment both find it free.
    if (r.conflict) return refuse(409, "that name is taken");
    if (!r.ok || r.rows.empty()) return refuse(503, "storage unavailable");
    return answer(201, json{{"id", r.rows[0].integer(0)}, {"name", name}, {"secret", secret}});
}

// ---- Daily board ----


bool validDay(const std::string& d) {
    // Checks the shape, not the calendar. dailyBoard puts the day unescaped into its JSON, which
    // works because only digits and dashes pass here.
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
    // The same secret and day give the same seed each time, so servers sharing the secret agree
    // without storing it.
    sha256(app.secret + "/daily/" + day, d);
    uint64_t seed = 0;
    // Takes the first eight bytes lowest first, by shifts, so the machine's byte order does not
    // matter: bytes 1 and 2 followed by zeros give 1 + 2 * 256 = 513.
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
    // timegm reads the fields as UTC. The day's first midnight plus 86400 seconds plus the 15
    // minute window means that a day opens at 00:15 UTC of the next one.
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

// Counts the strictly higher scores and adds one, so equal scores share a rank: of 900, 700, 700
// and 500, both 700s are 2 and the 500 is 4. Banned players count in neither number. When a query
// fails the result is null, which [] in the callers turns into an object, so the answer goes out
// without rank and of.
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
    // The first start of a day fixes the time its 15 minutes are counted from. Starting again
    // changes no row: the answer has the same seed, but ranked is false.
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
    // The digest is unsigned and is passed as a signed 64-bit number. storeGame casts the same way
    // when it stores one, so both sides compare equal even when the top bit is set.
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
    // Asked again although the submit handler already did: another player may have stored the same
    // game while this one was being verified. The player's own copy is reused, so a game sent to
    // the daily and to the records keeps one replay id.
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
    // The replay and the daily entry go in together: a return before the commit below commits
    // neither.
    Transaction t(app.db);
    if (!t.open) return refuse(503, "storage unavailable");
    int64_t replayId = 0;
    if (int status = storeGame(app, playerId, replay, bytes, &replayId)) return ownerRefusal(status);
    Result entry = dbQuery(app.db,
                           "INSERT INTO daily_entries (day, player_id, score, replay_id, created) VALUES (?, ?, ?, ?, ?)"
                           " ON CONFLICT DO NOTHING",
                           {P(day), P(playerId), P(score), P(replayId), P(now)});
    if (!entry.ok || !t.commit()) return refuse(503, "storage unavailable");
    // Two submissions can both pass dailySubmit's test and wait for the verifier. The later one
    // changes no row here and is told so.
    if (entry.changes == 0) return answer(200, json{{"ranked", false}, {"reason", "already submitted today"}});
    // Done after the commit, since a board read before it would lack this entry and could be
    // cached again. The open and the closed text of the day both go.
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
        // Started at 23:55 and sent at 00:05, a game has no row under the new day, so yesterday's
        // is used. From here on day means yesterday for the seed, the board and the entry, and its
        // 10 minutes are within the window.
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
    // Spares the verifier a game that cannot count. It does not settle the matter: the insert in
    // storeDaily does.
    Result done = dbQuery(app.db, "SELECT 1 FROM daily_entries WHERE day = ? AND player_id = ?", {P(day), P(who.id)});
    if (!done.ok) return refuse(503, "storage unavailable");
    if (!done.rows.empty()) return answer(200, json{{"ranked", false}, {"reason", "already submitted today"}});
    // Three outcomes: SeenLive goes on, NotSeen is a normal answer with ranked false, and what
    // remains is reported as a storage failure.
    if (Witnessed w = witnessed(app.db, who.id, day, replay); w != SeenLive)
        return w == NotSeen ? answer(200, json{{"ranked", false}, {"reason", NotSeenLive}}) : refuse(503, "storage unavailable");
    if (int status = gameOwner(app, who.id, replayGameDigest(replay), nullptr)) return ownerRefusal(status);
    Reply pending;
    pending.verify = true;
    pending.replay = body;
    int64_t playerId = who.id;
    // Runs after verification, when this call's arguments may be gone, so it keeps copies. The day
    // must be the one chosen above: midnight may pass in between.
    pending.finish = [playerId, day, replay](App& a, const VerifyResult& v) {
        if (!v.ok) return refuse(422, v.reason);
        // The tests above read the header, which is the sender's word. Hints and score are taken
        // from v.game, what the verifier saw.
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
    // The closed text marks its entries as not open, so it has a key of its own. When the day
    // opens, the lookup simply moves to the other key and no timer has to clear anything.
    const std::string cached = open ? day : day + " closed";
    if (auto it = app.dailyBoards.find(cached); it != app.dailyBoards.end()) {
        entries = it->second;
    } else {
        Result top = dbQuery(app.db,
                             "SELECT p.name, e.score, e.replay_id FROM daily_entries e JOIN players p ON p.id = e.player_id"
                             " WHERE e.day = ? AND p.banned = 0 ORDER BY e.score DESC, e.created ASC LIMIT 50",
                             {P(day)});
        if (!top.ok) return refuse(503, "storage unavailable");
        entries = jsonText(boardEntries(top, "score", open));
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
        // Added outside the cached text, which is shared by all callers. It also tells players
        // their rank when they are below the 50 shown.
        Result mine = dbQuery(app.db, "SELECT score FROM daily_entries WHERE day = ? AND player_id = ?", {P(day), P(who->id)});
        if (mine.ok && !mine.rows.empty()) {
            json me = rankOf(app, day, mine.rows[0].integer(0));
            me["score"] = mine.rows[0].integer(0);
            body += ",\"you\":" + jsonText(me);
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
        // Without a row for this board best stays true, so a first value counts as an improvement.
        // An equal value does not.
        for (auto& row : mine.rows)
            if (row[0] == b.name && row.integer(1) >= value) best = false;
        improves = improves || best;
        boards.push_back(json{{"board", b.name}, {"value", value}, {"best", false}});
    }
    // Nothing has been written at this point; the boards listed all say best false.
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
        // The WHERE keeps the better value, so changes is 1 for a new or beaten record and 0
        // otherwise. With 500 on high-score and 400 on no-miss, a NoMiss game of 450 leaves the
        // first alone and replaces the second.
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
    // Refuses early on what the header claims. finish tests the hints again on the verified game,
    // as a header can say anything.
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
    // Of equal values the earlier one stands first. Banned players are left out before the limit,
    // so they take none of the 50 places.
    Result top = dbQuery(app.db,
                         "SELECT p.name, r.value, r.replay_id FROM records r JOIN players p ON p.id = r.player_id"
                         " WHERE r.board = ? AND p.banned = 0 ORDER BY r.value DESC, r.created ASC LIMIT 50",
                         {P(board)});
    if (!top.ok) return refuse(503, "storage unavailable");
    return answer(200, json{{"board", board}, {"entries", boardEntries(top, "value")}});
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
        // The length test comes first because size() - n would wrap round for a path shorter than
        // the ending.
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
    // The slash at the end of base matters: without it a site at /srv/web would take
    // /srv/web2/page for its own.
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
    // Decodes once, and before the tests below, so that %2e%2e is judged as the two dots it stands
    // for. A % not followed by two hex digits is kept as it is.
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
    // A part starting with a dot is refused, hidden files included. Empty parts are dropped, so
    // /a//b becomes a/b.
    for (auto& part : split(decoded)) {
        if (part == ".." || (!part.empty() && part[0] == '.')) return refuse(404, "not found");
        if (part.empty()) continue;
        relative += (relative.empty() ? "" : "/") + part;
    }
    // "/" becomes index.html and "/docs/" becomes docs/index.html. "/docs" without the slash stays
    // the folder's name, which fileWithin refuses as no regular file.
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
    // These refer to route's own variables and last only as long as the handler runs. What a
    // finish function needs later must be copied, as the submit handlers do.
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
        // A game with no daily entry is decoded and its seed compared with today's and
        // yesterday's. Yesterday counts because it stays closed until 00:15 UTC; after that the
        // time test fails first and its seed is not worked out.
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
    // The last event id wins over after: a stream that reconnects may repeat its old address,
    // while the id says how far it really got.
    return gameStream(app, c.parts[1], c.req.lastEventId.empty() ? queryValue(c.query, "after") : c.req.lastEventId);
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

// Needs only the method and target, so the limit can be asked for before the body is read. The
// query is cut off first, and a path with no endpoint gets BodyLimit.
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
    // The outcome is not looked at, because the SELECT below decides: an existing secret stays and
    // the fresh value is dropped. The secret has to stay the same, since dailySeed hashes it and
    // another one would change the seeds of days in play.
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
    // The key is in lower case, so the name may be given in any case. A name nobody has changes no
    // row and gives false.
    Result r = dbQuery(app.db, "UPDATE players SET banned = 1 WHERE name_key = ?", {P(lower(name))});
    if (!r.ok || r.changes != 1) return false;
    // Without this the player could go on signing in from memory, since authenticate looks at the
    // ban only when it reads the table.
    dropBoards(app);
    dbNotify(app.db, BoardsChanged);
    return true;
}

void dropBoards(App& app) {
    // The sign-ins go along with the boards. Both are copies of table rows, so dropping them costs
    // nothing but new queries.
    app.dailyBoards.clear();
    app.signedIn.clear();
}

void runClocks(App& app) {
    // Takes the 100 running games longest past their deadline; the others keep their status and
    // come up in a later call.
    Result due = dbQuery(app.db, "SELECT code FROM games WHERE status = 'running' AND deadline <= ? ORDER BY deadline LIMIT 100",
                         {P(nowMs(app))});
    for (auto& row : due.rows) timeOut(app, row[0]);
    playNowTick(app);
}


Reply route(App& app, const Request& req) {
    int64_t now = nowMs(app);
    Reply limitedReply;
    // Comes before the target is looked at, so files, redirects, bad paths and API calls all draw
    // on the address's bucket.
    if (limited(app.addressBuckets, app.addressSweepMs, req.peer, app.limits.addressPerSecond, app.limits.addressBurst, now, limitedReply))
        return limitedReply;
    size_t q = req.target.find('?');
    std::string path = req.target.substr(0, q);
    std::string query = q == std::string::npos ? "" : req.target.substr(q + 1);
    // split and staticFile count on this leading slash.
    if (path.empty() || path[0] != '/') return refuse(400, "bad target");
    std::vector<std::string> parts = split(path);
    const std::string& m = req.method;

    if (parts.size() == 2 && parts[0] == "r" && m == "GET") {
        int64_t id;
        if (!parseId(parts[1], id)) return refuse(404, "not found");
        Reply r;
        r.status = 302;
        r.type = "text/plain";
        // The number is printed afresh from the parsed id, so none of the caller's text gets into
        // the header.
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
    // Handlers count from after api: for /api/games/AB/shots, parts[0] is games and parts[1] is
    // AB. matches has already made sure that a part stands where the pattern has its *.
    parts.erase(parts.begin());

    Player who;
    std::string why;
    if (e->access == SignedIn) {
        if (int status = authenticate(app, req, who, why)) return refuse(status, why);
        // The key is the player, so this can only follow the sign-in. One player on several
        // addresses draws on one bucket here; MaySignIn endpoints have the address limit alone.
        if (limited(app.playerBuckets, app.playerSweepMs, who.id, app.limits.playerPerSecond, app.limits.playerBurst, now,
                    limitedReply))
            return limitedReply;
    } else if (e->access == MaySignIn && !req.authorization.empty() && authenticate(app, req, who, why) != 0) {
        // Credentials that fail are refused even where none are needed, so the caller is not
        // handed a signed-out answer without noticing.
        return refuse(401, why);
    }
    json body;
    if (e->jsonBody) {
        body = json::parse(req.body, nullptr, false);
        // Handlers marked jsonBody can therefore look up fields without testing the type; for the
        // others c.body is null.
        if (body.is_discarded() || !body.is_object()) return refuse(400, "the body is a JSON object");
    }
    Reply r = e->handle(app, Call{req, parts, query, who, body, now});
    r.player = who.id;
    // Guessing codes is slow: an unknown one costs many requests' worth.
    if (r.status == 404 && parts.size() >= 2 && parts[0] == "games" && app.limits.addressPerSecond > 0) {
        Bucket& b = app.addressBuckets.try_emplace(req.peer, Bucket{app.limits.addressBurst, now}).first->second;
        // One token was already taken at the top, hence the - 1. With a burst of 40 and a cost of
        // 10, a bucket at 3 drops to -6 and must gain 7 tokens before it serves again. The floor,
        // -40 here, bounds the wait.
        b.tokens = std::max(-app.limits.addressBurst, b.tokens - (UnknownCodeCost - 1));
    }
    return r;
}
