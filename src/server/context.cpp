/*
 * Turns handler results into replies and reads clocks, random bytes and request fields; JSON
 * values pass through one serializer, while the readers return false on failure and leave the
 * refusal to their caller.
 */
#include "server/context.h"

#include <sys/random.h>

#include <ctime>
#include <nlohmann/json.hpp>

using json = nlohmann::json;

// Never throws: a string that is not UTF-8 is mended, not fatal.
std::string jsonText(const json& j) { return j.dump(-1, ' ', false, json::error_handler_t::replace); }

Reply answer(int status, const json& body) {
    Reply r;
    r.status = status;
    r.body = jsonText(body);
    return r;
}
Reply refuse(int status, const std::string& reason) { return answer(status, json{{"error", reason}}); }

Reply okText(const std::string& body) {
    Reply r;
    r.body = body;
    return r;
}

int64_t nowMs(App& app) { return app.clockMs ? app.clockMs() : wallClockMs(); }

int64_t wallClockMs() {
    timespec t;
    clock_gettime(CLOCK_REALTIME, &t);
    return t.tv_sec * 1000LL + t.tv_nsec / 1000000;
}

bool randomBytes(uint8_t* out, size_t n) {
    size_t done = 0;
    while (done < n) {
        // getrandom may give fewer bytes than asked, so each pass requests only the rest.
        ssize_t got = getrandom(out + done, n - done, 0);
        if (got <= 0) return false;
        done += (size_t)got;
    }
    return true;
}

bool getInt(const json& j, const char* key, int64_t& out) {
    auto it = j.find(key);
    // 5.0 or "5" is refused, and out keeps its old value.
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

bool parseId(const std::string& s, int64_t& out) {
    // Eighteen digits reach at most 999999999999999999, under int64_t's limit of about 9.22e18, so
    // the loop cannot overflow.
    if (s.empty() || s.size() > 18) return false;
    out = 0;
    for (char c : s) {
        // "12x" fails here with out already 12, so out counts only on true.
        if (c < '0' || c > '9') return false;
        out = out * 10 + (c - '0');
    }
    return true;
}

