/*
 * Turns the server's JSON answers into plain values and builds the JSON bodies the game sends. A
 * reader parses the whole text without exceptions, then pulls fields through the typed helpers,
 * which report a missing or wrongly typed field as false. Outputs are written as fields are read,
 * so they can be counted on only after a true return.
 */
#include "online/answers.h"

#include <cctype>
#include <nlohmann/json.hpp>

using json = nlohmann::json;

namespace {

// ---- The field readers: a missing field and a field of another kind are the same fault ----

json parsed(const std::string& text) { return json::parse(text, nullptr, false); }

// Text that does not parse comes back from parsed() as a discarded value instead of a throw.
bool isObject(const json& j) { return !j.is_discarded() && j.is_object(); }

// contains() has to come before j[key], because reading an absent key of a const json is
// undefined. On false *out keeps what it held, so callers can set a default first.
bool intField(const json& j, const char* key, int64_t* out) {
    if (!j.is_object() || !j.contains(key) || !j[key].is_number_integer()) return false;
    *out = j[key].get<int64_t>();
    return true;
}

bool intField(const json& j, const char* key, int* out) {
    int64_t v;
    // The int64_t pointer picks the overload above, so this does not call itself.
    if (!intField(j, key, &v)) return false;
    *out = (int)v;
    return true;
}

bool stringField(const json& j, const char* key, std::string* out) {
    if (!j.is_object() || !j.contains(key) || !j[key].is_string()) return false;
    *out = j[key].get<std::string>();
    return true;
}

// Empty when missing.
std::string stringOr(const json& j, const char* key) {
    std::string s;
    stringField(j, key, &s);
    return s;
}

bool boolField(const json& j, const char* key, bool* out) {
    if (!j.is_object() || !j.contains(key) || !j[key].is_boolean()) return false;
    *out = j[key].get<bool>();
    return true;
}

// False when missing.
bool flag(const json& j, const char* key) {
    bool b = false;
    return boolField(j, key, &b) && b;
}

const json* arrayField(const json& j, const char* key) {
    if (!j.is_object() || !j.contains(key) || !j[key].is_array()) return nullptr;
    // The pointer reaches into j, so the caller keeps the parsed document alive while it walks the
    // array.
    return &j[key];
}

// online.cfg keeps a secret of hex digits; anything else would be lost there.
bool plainSecret(const std::string& secret) {
    if (secret.empty() || secret.size() > 128) return false;
    for (char c : secret)
        if (!std::isxdigit((unsigned char)c)) return false;
    return true;
}

}  // namespace

// Rows are appended: what out held before stays, and a bad row ends the read with the earlier ones
// already added.
bool readMyGames(const std::string& body, std::vector<ListedGame>* out) {
    json j = parsed(body);
    const json* games = isObject(j) ? arrayField(j, "games") : nullptr;
    if (!games) return false;
    for (const json& g : *games) {
        ListedGame l;
        l.code = stringOr(g, "code");
        l.status = stringOr(g, "status");
        // A game needs its code and seat; a missing status is left empty.
        if (l.code.empty() || !intField(g, "seat", &l.seat)) return false;
        l.yourTurn = flag(g, "yourTurn");
        if (const json* scores = arrayField(g, "scores"))
            for (const json& s : *scores) {
                if (!s.is_number_integer()) continue;
                // The dash goes in only between scores, so [12, 30] becomes "12-30" and [12] stays
                // "12".
                if (!l.scores.empty()) l.scores += "-";
                l.scores += std::to_string(s.get<int64_t>());
            }
        out->push_back(l);
    }
    return true;
}

bool readBoard(const std::string& body, const char* valueKey, BoardAnswer* out) {
    json j = parsed(body);
    const json* entries = isObject(j) ? arrayField(j, "entries") : nullptr;
    if (!entries) return false;
    *out = BoardAnswer{};
    for (const json& e : *entries) {
        BoardEntry entry;
        if (!stringField(e, "name", &entry.name) || !intField(e, valueKey, &entry.value) ||
            !intField(e, "replay", &entry.replay))
            return false;
        // An absent "open" keeps the default true; one of another kind refuses the whole board.
        if (e.contains("open") && !boolField(e, "open", &entry.open)) return false;
        // Entries past the tenth are dropped but still checked, so a malformed eleventh also fails
        // the board.
        if (out->entries.size() < 10) out->entries.push_back(entry);
    }
    if (j.contains("you")) {
        const json& you = j["you"];
        if (!intField(you, "rank", &out->rank) || !intField(you, "of", &out->of) || !intField(you, "score", &out->value))
            return false;
        // Set only once rank, of and score are all read. A "you" that is present but null is no
        // object and fails above.
        out->ranked = true;
    }
    stringField(j, "opens", &out->opens);
    return true;
}

bool readErrorReason(const std::string& body, std::string* reason) { return stringField(parsed(body), "error", reason); }

bool readNewPlayer(const std::string& body, int64_t* id, std::string* name, std::string* secret) {
    json j = parsed(body);
    // The id must be positive and the secret storable, or there is no player to keep. The name is
    // optional and *name is left alone without it.
    if (!isObject(j) || !intField(j, "id", id) || *id <= 0 || !stringField(j, "secret", secret) ||
        !plainSecret(*secret))
        return false;
    stringField(j, "name", name);
    return true;
}

std::string readNewGameCode(const std::string& body) { return stringOr(parsed(body), "code"); }

bool readDailyDay(const std::string& body, std::string* date, int64_t* rulesVersion) {
    json j = parsed(body);
    return stringField(j, "date", date) && intField(j, "rulesVersion", rulesVersion);
}

bool readDailyStart(const std::string& body, std::string* date, uint64_t* seed, bool* ranked) {
    json j = parsed(body);
    // The seed uses the full unsigned 64 bits, so it does not go through intField; a negative or
    // fractional number is refused.
    if (!stringField(j, "date", date) || !j.contains("seed") || !j["seed"].is_number_unsigned() ||
        !boolField(j, "ranked", ranked))
        return false;
    *seed = j["seed"].get<uint64_t>();
    return true;
}

bool readDailySubmit(const std::string& body, DailySubmitAnswer* out) {
    json j = parsed(body);
    *out = DailySubmitAnswer{};
    if (!boolField(j, "ranked", &out->ranked)) return false;
    // The place is demanded only of a ranked answer; an unranked one is complete even without a
    // reason.
    if (!out->ranked) {
        stringField(j, "reason", &out->reason);
        return true;
    }
    return intField(j, "rank", &out->rank) && intField(j, "of", &out->of) && intField(j, "score", &out->score);
}

bool readRecordsAnswer(const std::string& body, std::vector<std::pair<std::string, bool>>* boards) {
    json j = parsed(body);
    const json* list = isObject(j) ? arrayField(j, "boards") : nullptr;
    if (!list) return false;
    for (const json& b : *list) {
        std::string name;
        bool best = false;
        if (!stringField(b, "board", &name) || !boolField(b, "best", &best)) return false;
        boards->emplace_back(name, best);
    }
    return true;
}

// A braced pair starting with a string makes a JSON object, and dump() escapes quotes and
// backslashes in the name.
std::string newPlayerBody(const std::string& name) { return json{{"name", name}}.dump(); }

std::string newGameBody(int players, int turns, int turnSeconds) {
    return json{{"players", players}, {"turns", turns}, {"turnSeconds", turnSeconds}}.dump();
}

std::string shotBody(int64_t shot, int side, int position) {
    return json{{"shot", shot}, {"side", side}, {"position", position}}.dump();
}
