// The browser's network layer alone, for tests/web/net.test.js: the page
// calls these through ccall and sees each answer and event as JSON, bodies
// as hex (a replay's bytes are not text).
#include <emscripten.h>

#include <string>

#include "platform/net.h"

namespace {

std::string out;

std::string hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string h;
    h.reserve(bytes.size() * 2);
    for (unsigned char c : bytes) {
        h += digits[c >> 4];
        h += digits[c & 15];
    }
    return h;
}

std::string unhex(const char* h) {
    std::string bytes;
    for (; h[0] && h[1]; h += 2) {
        auto v = [](char c) { return c <= '9' ? c - '0' : c - 'a' + 10; };
        bytes += (char)(v(h[0]) * 16 + v(h[1]));
    }
    return bytes;
}

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE int probe_start(const char* method, const char* url, const char* bodyHex, const char* type,
                                     const char* auth, int timeoutMs) {
    platform::NetRequest q;
    q.method = method;
    q.url = url;
    q.body = unhex(bodyHex);
    q.contentType = type;
    q.authorization = auth;
    q.timeoutMs = timeoutMs;
    return platform::netStart(q);
}

EMSCRIPTEN_KEEPALIVE const char* probe_take(int handle) {
    platform::netPump();
    platform::NetAnswer a = platform::netTake(handle);
    // A body as large as the limit is told by its size only: its hex would
    // not fit the probe's memory.
    out = "{\"state\":" + std::to_string(a.state) + ",\"status\":" + std::to_string(a.status) +
          ",\"retryAfter\":" + std::to_string(a.retryAfter) + ",\"bodyBytes\":" + std::to_string(a.body.size()) +
          ",\"body\":\"" + (a.body.size() <= 65536 ? hex(a.body) : "") + "\",\"error\":\"" + hex(a.error) + "\"}";
    return out.c_str();
}

EMSCRIPTEN_KEEPALIVE void probe_cancel(int handle) { platform::netCancel(handle); }

EMSCRIPTEN_KEEPALIVE int probe_open(const char* url, double lastEventId) {
    return platform::netOpenStream(url, (int64_t)lastEventId);
}

// The next event, or "" when none is waiting.
EMSCRIPTEN_KEEPALIVE const char* probe_next(int stream) {
    platform::netPump();
    platform::NetEvent e;
    if (!platform::netNextEvent(stream, &e)) return "";
    out = "{\"id\":" + std::to_string(e.id) + ",\"type\":\"" + hex(e.type) + "\",\"data\":\"" + hex(e.data) + "\"}";
    return out.c_str();
}

EMSCRIPTEN_KEEPALIVE const char* probe_connected(int stream) {
    std::string why;
    bool on = platform::netStreamConnected(stream, &why);
    out = "{\"connected\":" + std::string(on ? "true" : "false") + ",\"error\":\"" + hex(why) + "\"}";
    return out.c_str();
}

EMSCRIPTEN_KEEPALIVE void probe_close(int stream) { platform::netCloseStream(stream); }
EMSCRIPTEN_KEEPALIVE int probe_open_count() { return platform::netOpenCount(); }

EMSCRIPTEN_KEEPALIVE const char* probe_origin() {
    out = platform::netPageOrigin();
    return out.c_str();
}

}  // extern "C"

int main() { return 0; }
