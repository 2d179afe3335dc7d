// The network in a browser: fetch for requests and for the event streams.
// The browser does the work between frames (the game yields in its frame
// wait); its callbacks only queue what came, and the game takes it from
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
    // A body read chunk by chunk, so that one over the cap is never all in
    // memory. done(bytes, over): over when it went past the cap (bytes then
    // holds the first cap bytes); failed(): the connection went mid-body.
    net.read = function(res, cap, done, failed) {
        var parts = [], size = 0;
        if (!res.body) return done(new Uint8Array(0), false);
        var reader = res.body.getReader();
        function joined(n) {
            var all = new Uint8Array(n), at = 0;
            for (var i = 0; i < parts.length && at < n; i++) {
                var p = parts[i].subarray(0, n - at);
                all.set(p, at);
                at += p.length;
            }
            return all;
        }
        function next() {
            reader.read().then(function(c) {
                if (c.done) return done(joined(size), false);
                parts.push(c.value);
                size += c.value.length;
                if (size > cap) {
                    reader.cancel().catch(function() {});
                    return done(joined(cap), true);
                }
                next();
            }, failed);
        }
        next();
    };
    // Seconds from a Retry-After, in either of its forms.
    net.retryAfter = function(v) {
        if (!v) return 0;
        var t = String(v).trim(), c = t.charAt(0);
        var n = c >= '0' && c <= '9' ? parseInt(t, 10) : Math.round((Date.parse(t) - Date.now()) / 1000);
        return isNaN(n) ? 0 : Math.max(0, Math.min(n, 86400));
    };
});

EM_JS(int, jsNetStart, (const char* method, int methodLen, const char* url, int urlLen, const char* body,
                        int bodyLen, const char* type, int typeLen, const char* auth, int authLen,
                        int timeoutMs), {
    var net = Module.trokaNet;
    var h = net.next++;
    var r = net.requests[h] = {state: 0, status: 0, body: new Uint8Array(0), error: net.encode(""), retryAfter: 0};
    function fail(why) {
        clearTimeout(r.timer);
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
        fail('timed out');
        abort.abort();
    }, timeoutMs > 0 ? timeoutMs : 10000);
    fetch(net.text(url, urlLen), init).then(function(res) {
        r.status = res.status;
        r.retryAfter = net.retryAfter(res.headers.get('Retry-After'));
        net.read(res, 1 << 20, function(bytes, over) {
            if (over) return fail('answer too large');
            clearTimeout(r.timer);
            if (r.state !== 0) return;
            r.body = bytes;
            r.state = 1;
        }, function() { fail('connection lost'); });
    }, function() {
        // fetch says no more than "Failed to fetch": refused, unreachable and
        // a refused cross-origin answer look the same to a page.
        fail('cannot connect');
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

// Read with fetch rather than EventSource: it sends Last-Event-ID itself,
// hears every event type, and shows a refusal's reason.
EM_JS(int, jsNetOpenStream, (const char* url, int urlLen, double lastEventId), {
    var net = Module.trokaNet;
    var h = net.next++;
    var s = net.streams[h] = {url: net.text(url, urlLen), lastId: lastEventId > 0 ? String(lastEventId) : "",
                              queue: [], connected: false, error: 'connecting', timer: 0, watch: 0, conn: null};
    var live = function(c) { return net.streams[h] === s && s.conn === c; };
    function dispatch(c) {
        // An id line counts even for an event with no data.
        if (c.hasId) s.lastId = c.id;
        if (c.hasData) {
            var data = c.data.charAt(c.data.length - 1) === String.fromCharCode(10) ? c.data.slice(0, -1) : c.data;
            s.queue.push({id: c.hasId ? (parseInt(c.id, 10) || 0) : 0, type: net.encode(c.type || 'message'),
                          data: net.encode(data)});
        }
        c.data = c.type = c.id = "";
        c.hasData = c.hasId = false;
    }
    function line(c, l) {
        if (l === "") return dispatch(c);
        if (l.charAt(0) === ':') return;  // a comment: the server's heartbeat
        var colon = l.indexOf(':');
        var field = colon < 0 ? l : l.slice(0, colon);
        var value = colon < 0 ? "" : l.slice(colon + (l.charAt(colon + 1) === ' ' ? 2 : 1));
        if (field === 'data') {
            c.data += value + String.fromCharCode(10);
            c.hasData = true;
        } else if (field === 'event') {
            c.type = value;
        } else if (field === 'id' && value.indexOf(String.fromCharCode(0)) < 0) {
            c.id = value;
            c.hasId = true;
        }
        // retry: ignored; we reconnect a second after a drop.
    }
    // Lines end with CR LF, LF or CR; a CR LF may come split across chunks.
    function feed(c, text) {
        if (!text) return;
        var at = 0;
        for (var i = 0; i < text.length; i++) {
            var k = text.charCodeAt(i);
            if (k === 10 && c.afterCR && i === 0) {
                at = 1;
            } else if (k === 10 || k === 13) {
                c.line += text.slice(at, i);
                line(c, c.line);
                c.line = "";
                if (k === 13 && text.charCodeAt(i + 1) === 10) i++;
                at = i + 1;
            }
            c.afterCR = false;
        }
        c.line += text.slice(at);
        c.afterCR = at === text.length && text.charCodeAt(text.length - 1) === 13;
    }
    // Connecting may take 10 s; the server writes a comment every 15 s on an
    // idle stream, so 45 s of silence means the connection is dead.
    function watch(c, ms) {
        clearTimeout(s.watch);
        s.watch = setTimeout(function() { if (live(c)) dropped(c, 'timed out'); }, ms);
    }
    // A half-read event is lost with its connection; Last-Event-ID brings it back.
    function dropped(c, why) {
        if (!live(c)) return;
        clearTimeout(s.watch);
        s.conn = null;
        s.connected = false;
        s.error = why;
        c.abort.abort();
        s.timer = setTimeout(open, 1000);
    }
    function open() {
        s.timer = 0;
        if (net.streams[h] !== s) return;
        if (typeof fetch !== 'function' || typeof AbortController !== 'function' || typeof TextDecoder !== 'function') {
            s.error = 'no event streams here';
            return;
        }
        var c = s.conn = {abort: new AbortController(), decoder: new TextDecoder(), line: "", afterCR: false,
                          data: "", type: "", id: "", hasData: false, hasId: false};
        var headers = {'Accept': 'text/event-stream', 'Cache-Control': 'no-cache'};
        if (s.lastId !== "") headers['Last-Event-ID'] = s.lastId;
        watch(c, 10000);
        fetch(s.url, {headers: headers, cache: 'no-store', credentials: 'omit', signal: c.abort.signal})
            .then(function(res) {
                if (!live(c)) return;
                if (res.status !== 200) {
                    return net.read(res, 4096, function(bytes) {
                        var why = 'refused (' + res.status + ')';
                        try {
                            var j = JSON.parse(new TextDecoder().decode(bytes));
                            if (j && typeof j.error === 'string') why = j.error;
                        } catch (e) {}
                        dropped(c, why);
                    }, function() { dropped(c, 'refused (' + res.status + ')'); });
                }
                s.connected = true;
                s.error = "";
                watch(c, 45000);
                var reader = res.body.getReader();
                function next() {
                    reader.read().then(function(chunk) {
                        if (!live(c)) return;
                        if (chunk.done) return dropped(c, 'connection lost');
                        watch(c, 45000);
                        feed(c, c.decoder.decode(chunk.value, {stream: true}));
                        next();
                    }, function() { dropped(c, 'connection lost'); });
                }
                next();
            }, function() { dropped(c, 'cannot connect'); });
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
    if (s.connected) return 1;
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
    clearTimeout(s.watch);
    if (s.conn) s.conn.abort.abort();
    s.conn = null;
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
    // A failed request has no status, whatever came before it failed.
    a.status = state == 1 ? status : 0;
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
