// The network in a browser: fetch for requests, EventSource for the event
// streams. The browser does the work between frames (the game yields in its
// frame wait); its callbacks only queue what came, and the game takes it from
// those queues. Nothing here waits, so no Asyncify is involved.
// Strings cross as UTF-8 bytes with their lengths: answers may be a replay's
// bytes, not text.
#include "platform/net.h"

#ifdef __EMSCRIPTEN__

#include <emscripten.h>

namespace {

EM_JS(void, jsNetInit, (), {
    if (Module.trokaNet) return;
    var net = Module.trokaNet = {next: 1, requests: {}, streams: {}};
    net.bytes = function(ptr, len) { return HEAPU8.slice(ptr, ptr + len); };
    net.text = function(ptr, len) { return new TextDecoder().decode(HEAPU8.subarray(ptr, ptr + len)); };
    net.encode = function(s) { return new TextEncoder().encode(s); };
    net.put = function(bytes, ptr) { HEAPU8.set(bytes, ptr); };
    net.setInt = function(ptr, v) { HEAP32[ptr >> 2] = v; };
});

EM_JS(int, jsNetStart, (const char* method, int methodLen, const char* url, int urlLen, const char* body,
                        int bodyLen, const char* type, int typeLen, const char* auth, int authLen,
                        int timeoutMs), {
    var net = Module.trokaNet;
    var h = net.next++;
    var r = net.requests[h] = {state: 0, status: 0, body: new Uint8Array(0), error: net.encode(""), retryAfter: 0};
    function fail(why) {
        if (r.state !== 0) return;
        r.state = 2;
        r.error = net.encode(why);
    }
    if (typeof fetch !== 'function' || typeof AbortController !== 'function') {
        fail('no network here');
        return h;
    }
    var m = net.text(method, methodLen);
    var init = {method: m, headers: {}, cache: 'no-store', credentials: 'omit'};
    if (typeLen) init.headers['Content-Type'] = net.text(type, typeLen);
    if (authLen) init.headers['Authorization'] = net.text(auth, authLen);
    if (m !== 'GET' && m !== 'HEAD') init.body = net.bytes(body, bodyLen);
    var abort = new AbortController();
    init.signal = abort.signal;
    r.abort = function() { abort.abort(); };
    // The whole request, reading the body included.
    r.timer = setTimeout(function() {
        fail('no answer in ' + Math.round(timeoutMs / 1000) + ' s');
        abort.abort();
    }, timeoutMs);
    fetch(net.text(url, urlLen), init)
        .then(function(res) {
            r.status = res.status;
            if (res.status === 429) r.retryAfter = parseInt(res.headers.get('Retry-After') || '0', 10) || 0;
            return res.arrayBuffer();
        })
        .then(function(buf) {
            clearTimeout(r.timer);
            if (r.state !== 0) return;
            // At most 1 MB kept.
            r.body = new Uint8Array(buf, 0, Math.min(buf.byteLength, 1 << 20));
            r.state = 1;
        })
        .catch(function(err) {
            clearTimeout(r.timer);
            // fetch says no more than "Failed to fetch": refused, unreachable and
            // a refused cross-origin answer look the same to a page.
            fail(err && err.name === 'AbortError' ? 'cancelled' : 'cannot connect');
        });
    return h;
});

// The answer's state and sizes; 0 waiting (or unknown), 1 answered, 2 failed.
EM_JS(int, jsNetPeek, (int h, int* status, int* bodyLen, int* errorLen, int* retryAfter), {
    var net = Module.trokaNet;
    var r = net && net.requests[h];
    if (!r) return -1;
    if (r.state === 0) return 0;
    net.setInt(status, r.status);
    net.setInt(bodyLen, r.body.length);
    net.setInt(errorLen, r.error.length);
    net.setInt(retryAfter, r.retryAfter);
    return r.state;
});

// Copies the answer out and forgets the request.
EM_JS(void, jsNetTake, (int h, char* body, char* error), {
    var net = Module.trokaNet;
    var r = net.requests[h];
    if (!r) return;
    net.put(r.body, body);
    net.put(r.error, error);
    delete net.requests[h];
});

EM_JS(void, jsNetCancel, (int h), {
    var net = Module.trokaNet;
    var r = net && net.requests[h];
    if (!r) return;
    delete net.requests[h];
    clearTimeout(r.timer);
    r.state = 2;
    if (r.abort) r.abort();
});

EM_JS(int, jsNetOpenStream, (const char* url, int urlLen, double lastEventId), {
    var net = Module.trokaNet;
    var h = net.next++;
    var s = net.streams[h] = {url: net.text(url, urlLen), last: lastEventId, queue: [], es: null, timer: 0,
                              error: 'connecting'};
    // The types the server sends; EventSource hands out only those asked for.
    var types = ['message', 'join', 'start', 'shot', 'timeout', 'replaced', 'end'];
    function take(e) {
        if (net.streams[h] !== s) return;
        var id = parseInt(e.lastEventId || '0', 10) || 0;
        // Already seen: the caller's own, or sent again across a reconnection.
        if (id && id <= s.last) return;
        if (id) s.last = id;
        s.queue.push({id: id, type: net.encode(e.type), data: net.encode(String(e.data))});
    }
    // EventSource reconnects by itself with Last-Event-ID; only once it gives
    // up (an error status, a wrong type) is it opened again, from the last
    // event seen.
    function open() {
        s.timer = 0;
        if (net.streams[h] !== s) return;
        if (typeof EventSource !== 'function') {
            s.error = 'no event streams here';
            return;
        }
        var u = s.url;
        if (s.last > 0) u += (u.indexOf('?') < 0 ? '?' : '&') + 'after=' + s.last;
        var es = s.es = new EventSource(u);
        es.onopen = function() { s.error = ""; };
        es.onerror = function() {
            if (s.es !== es) return;
            s.error = 'the stream dropped; connecting again';
            if (es.readyState === 2) {
                es.close();
                s.es = null;
                s.error = 'the stream was refused; trying again';
                s.timer = setTimeout(open, 1000);
            }
        };
        for (var i = 0; i < types.length; i++) es.addEventListener(types[i], take);
    }
    open();
    return h;
});

// The next event's sizes and id (-1: none waiting).
EM_JS(double, jsNetPeekEvent, (int h, int* typeLen, int* dataLen), {
    var net = Module.trokaNet;
    var s = net && net.streams[h];
    if (!s || !s.queue.length) return -1;
    var e = s.queue[0];
    net.setInt(typeLen, e.type.length);
    net.setInt(dataLen, e.data.length);
    return e.id;
});

EM_JS(void, jsNetTakeEvent, (int h, char* type, char* data), {
    var net = Module.trokaNet;
    var e = net.streams[h].queue.shift();
    net.put(e.type, type);
    net.put(e.data, data);
});

// 1 connected; 0 not, with the reason's length in *errorLen; -1 unknown stream.
EM_JS(int, jsNetStreamState, (int h, int* errorLen), {
    var net = Module.trokaNet;
    var s = net && net.streams[h];
    if (!s) return -1;
    if (s.es && s.es.readyState === 1) return 1;
    s.errorBytes = net.encode(s.error || 'connecting');
    net.setInt(errorLen, s.errorBytes.length);
    return 0;
});

EM_JS(void, jsNetStreamError, (int h, char* error), {
    var s = Module.trokaNet.streams[h];
    Module.trokaNet.put(s.errorBytes, error);
});

EM_JS(void, jsNetCloseStream, (int h), {
    var net = Module.trokaNet;
    var s = net && net.streams[h];
    if (!s) return;
    delete net.streams[h];
    clearTimeout(s.timer);
    if (s.es) s.es.close();
});

EM_JS(int, jsNetOpenCount, (), {
    var net = Module.trokaNet;
    return net ? Object.keys(net.requests).length + Object.keys(net.streams).length : 0;
});

// Under node (the screenshot tool) there is no page and so no server.
EM_JS(int, jsPageOriginLength, (), {
    var o = typeof location === 'object' && location.origin && location.origin !== 'null' ? location.origin : "";
    Module.trokaOrigin = new TextEncoder().encode(o);
    return Module.trokaOrigin.length;
});

EM_JS(void, jsPageOrigin, (char* out), { HEAPU8.set(Module.trokaOrigin, out); });

void init() {
    static bool done = false;
    if (!done) jsNetInit();
    done = true;
}

}  // namespace

namespace platform {

NetHandle netStart(const NetRequest& q) {
    init();
    return jsNetStart(q.method.data(), (int)q.method.size(), q.url.data(), (int)q.url.size(), q.body.data(),
                      (int)q.body.size(), q.contentType.data(), (int)q.contentType.size(),
                      q.authorization.data(), (int)q.authorization.size(), q.timeoutMs);
}

NetAnswer netTake(NetHandle request) {
    init();
    NetAnswer a;
    int status = 0, bodyLen = 0, errorLen = 0, retryAfter = 0;
    int state = jsNetPeek(request, &status, &bodyLen, &errorLen, &retryAfter);
    if (state < 0) {
        a.state = NetFailed;
        a.error = "no such request";
        return a;
    }
    if (state == 0) return a;
    a.state = state == 1 ? NetAnswered : NetFailed;
    a.status = status;
    a.retryAfter = retryAfter;
    a.body.resize(bodyLen);
    a.error.resize(errorLen);
    jsNetTake(request, a.body.data(), a.error.data());
    return a;
}

void netCancel(NetHandle request) {
    init();
    jsNetCancel(request);
}

NetHandle netOpenStream(const std::string& url, int64_t lastEventId) {
    init();
    return jsNetOpenStream(url.data(), (int)url.size(), (double)lastEventId);
}

bool netNextEvent(NetHandle stream, NetEvent* event) {
    init();
    int typeLen = 0, dataLen = 0;
    double id = jsNetPeekEvent(stream, &typeLen, &dataLen);
    if (id < 0) return false;
    event->id = (int64_t)id;
    event->type.resize(typeLen);
    event->data.resize(dataLen);
    jsNetTakeEvent(stream, event->type.data(), event->data.data());
    return true;
}

bool netStreamConnected(NetHandle stream, std::string* error) {
    init();
    int errorLen = 0;
    int state = jsNetStreamState(stream, &errorLen);
    if (state == 1) return true;
    if (error) {
        if (state < 0) {
            *error = "no such stream";
        } else {
            error->resize(errorLen);
            jsNetStreamError(stream, error->data());
        }
    }
    return false;
}

void netCloseStream(NetHandle stream) {
    init();
    jsNetCloseStream(stream);
}

// The browser moves everything on while the game yields.
void netPump() {}

int netOpenCount() { return jsNetOpenCount(); }

std::string netPageOrigin() {
    std::string origin(jsPageOriginLength(), '\0');
    jsPageOrigin(origin.data());
    return origin;
}

// Nothing to look for from a page: its own server is the one.
bool netFindThisMachineOnly = false;
void netFindServers() {}
bool netFoundServer(std::string*) { return false; }

}  // namespace platform

#endif
