// The desktop's transfers: libcurl's multi interface, moved on by netPump
// from the frame wait and never waited on. The LAN question is a plain UDP
// socket read the same way.
#include "platform/net.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>

namespace platform {

namespace {

using json = nlohmann::json;

// In bytes: 1 << 20 is 1048576. A body of exactly that size still passes onBody; one byte more
// ends the request.
constexpr size_t AnswerCap = 1 << 20;
constexpr size_t RefusalCap = 4096;        // what a refused stream's body may tell
constexpr int64_t ReconnectMs = 1000;
constexpr long StreamConnectMs = 10000;
// The server writes a comment every 15 s on an idle stream; three missed
// ones mean the connection is dead.
constexpr long StreamSilentSeconds = 45;
constexpr int64_t FindMs = 1000;

// Reads the steady clock, so a change of the system's date neither hurries nor delays a reconnect
// or the end of a search. The value means something only beside another nowMs.
int64_t nowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// One request or one stream, from its start until forget. Curl keeps its address as callback and
// private data, so a Transfer must not move while its easy handle lives; the map therefore holds
// it through a unique_ptr.
struct Transfer {
    NetHandle handle = 0;
    bool isStream = false;
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    bool running = false;   // in the multi handle now
    long status = 0;        // of the answer being read

    // A request.
    NetAnswer answer;
    // Set by onBody just before it breaks the transfer off, so that netPump can tell this end from
    // curl's other errors.
    bool tooLarge = false;

    // A stream.
    std::string url;
    std::string lastId;     // sent as Last-Event-ID
    bool connected = false;
    std::string why;        // why it is not connected
    // On the nowMs clock; read only while the stream is not running.
    int64_t reconnectAt = 0;
    std::string refusal;    // a non-200 answer's body
    std::string line;       // a line not yet ended
    bool afterCR = false;   // a CR ended the last line: an LF next belongs to it
    bool started = false;   // past a possible byte order mark
    // The event being put together; dispatch empties these at each blank line, startStream at each
    // new connection.
    std::string data, type, id;
    bool hasData = false, hasId = false;
    // Whole events not yet handed out. A reconnect leaves them alone, so events read before a drop
    // can still be taken after it.
    std::deque<NetEvent> events;
};

// The one search for servers. Addresses stay in found after the socket closes, until they are
// taken or a new search begins.
struct Finder {
    int fd = -1;
    int64_t until = 0;
    std::set<std::string> seen;  // server ids, else addresses
    std::deque<std::string> found;
};

// Made by ready on first use. This state is shared with no lock, and curl runs the callbacks
// inside curl_multi_perform on the caller's thread, so the net calls belong on one thread.
CURLM* multi = nullptr;
std::map<NetHandle, std::unique_ptr<Transfer>> transfers;
NetHandle lastHandle = 0;
Finder finder;

// Must succeed before anything touches multi. globalDone is kept apart from multi so that, when
// curl_multi_init fails, the next call tries it again without repeating the global set-up.
bool ready() {
    if (multi) return true;
    static bool globalDone = false;
    if (!globalDone) {
        if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) return false;
        globalDone = true;
    }
    multi = curl_multi_init();
    return multi != nullptr;
}

// Counts up and, after INT32_MAX, goes on from 1, so 0 stays free to mean no handle. After such a
// wrap, numbers still in the map are passed over.
NetHandle nextHandle() {
    do {
        lastHandle = lastHandle == INT32_MAX ? 1 : lastHandle + 1;
    } while (transfers.count(lastHandle));
    return lastHandle;
}

// A handle of the other kind counts as unknown: netTake cannot empty a stream, nor netCloseStream
// drop a request.
Transfer* find(NetHandle h, bool isStream) {
    auto it = transfers.find(h);
    if (it == transfers.end() || it->second->isStream != isStream) return nullptr;
    return it->second.get();
}

// The order matters: the easy handle leaves the multi handle before its cleanup, and the header
// list, which curl reads but does not own, is freed only after the easy handle is gone. Any
// Transfer pointer to this handle dangles afterwards.
void forget(NetHandle h) {
    auto it = transfers.find(h);
    if (it == transfers.end()) return;
    Transfer& t = *it->second;
    if (t.easy) {
        if (t.running) curl_multi_remove_handle(multi, t.easy);
        curl_easy_cleanup(t.easy);
    }
    curl_slist_free_all(t.headers);
    transfers.erase(it);
}

// A few words a player can read, from what curl said.
std::string describe(CURLcode code, CURL* easy) {
    switch (code) {
        case CURLE_COULDNT_CONNECT: {
            // Curl has one code for every failed connect; the system's errno tells a missing route
            // from the rest.
            long os = 0;
            curl_easy_getinfo(easy, CURLINFO_OS_ERRNO, &os);
            if (os == ENETUNREACH || os == EHOSTUNREACH) return "unreachable";
            return "connection refused";
        }
        case CURLE_OPERATION_TIMEDOUT: return "timed out";
        case CURLE_COULDNT_RESOLVE_HOST: return "no such host";
        case CURLE_COULDNT_RESOLVE_PROXY: return "no such proxy";
        // Curl calls an answer with no status line HTTP/0.9 and refuses it.
        case CURLE_UNSUPPORTED_PROTOCOL:
        case CURLE_WEIRD_SERVER_REPLY:
        case CURLE_HTTP2:
        case CURLE_HTTP2_STREAM:
        case CURLE_BAD_CONTENT_ENCODING: return "not HTTP";
        case CURLE_GOT_NOTHING: return "no answer";
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR:
        case CURLE_PARTIAL_FILE: return "connection lost";
        case CURLE_URL_MALFORMAT: return "bad address";
        case CURLE_PEER_FAILED_VERIFICATION: return "certificate not trusted";
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE: return "secure connection failed";
        case CURLE_OUT_OF_MEMORY: return "out of memory";
        default: return "network error";
    }
}

// Seconds to wait, held between 0 and a day: "120" gives 120, "-5" gives 0, "100000" gives 86400.
// Text that starts with no number is tried as a date and becomes the time left from now; a past or
// unreadable date gives 0.
int32_t parseRetryAfter(const std::string& value) {
    const char* s = value.c_str();
    char* end = nullptr;
    long n = std::strtol(s, &end, 10);
    if (end != s) return n < 0 ? 0 : (int32_t)std::min(n, 86400L);
    // The date form.
    time_t when = curl_getdate(s, nullptr);
    if (when < 0) return 0;
    long left = (long)(when - std::time(nullptr));
    return left < 0 ? 0 : (int32_t)std::min(left, 86400L);
}

// "Name: value\r\n" -> value when the name matches, case aside.
bool headerValue(const char* line, size_t size, const char* name, std::string* value) {
    size_t n = std::strlen(name);
    if (size <= n || strncasecmp(line, name, n) != 0 || line[n] != ':') return false;
    size_t at = n + 1, end = size;
    while (at < end && (line[at] == ' ' || line[at] == '\t')) ++at;
    while (end > at && (line[end - 1] == '\r' || line[end - 1] == '\n' || line[end - 1] == ' ')) --end;
    value->assign(line + at, end - at);
    return true;
}

// The return value must be the size given; curl takes any other number as an order to break off.
size_t onHeader(char* text, size_t, size_t size, void* user) {
    Transfer& t = *(Transfer*)user;
    // A status line starts every answer, the final one after any 1xx.
    if (size >= 5 && std::strncmp(text, "HTTP/", 5) == 0) {
        // Each answer starts anew, so a value from an interim answer does not carry into the final
        // one.
        t.answer.retryAfter = 0;
        return size;
    }
    std::string value;
    if (headerValue(text, size, "Retry-After", &value)) t.answer.retryAfter = parseRetryAfter(value);
    return size;
}

size_t onBody(char* data, size_t, size_t size, void* user) {
    Transfer& t = *(Transfer*)user;
    // Checked before appending, so the body never grows past the cap. The 0 returned makes curl
    // fail the transfer with a write error, which netPump reports as "answer too large".
    if (t.answer.body.size() + size > AnswerCap) {
        t.tooLarge = true;
        return 0;  // ends the transfer
    }
    t.answer.body.append(data, size);
    return size;
}

// ---- Server-Sent Events ----

void dispatch(Transfer& t) {
    // An id line counts even for an event with no data.
    if (t.hasId) t.lastId = t.id;
    if (t.hasData) {
        NetEvent e;
        // An id that is not a number is handed out as 0, while lastId keeps its text as the server
        // wrote it.
        if (t.hasId) e.id = std::strtoll(t.id.c_str(), nullptr, 10);
        e.type = t.type.empty() ? "message" : t.type;
        e.data = std::move(t.data);
        // Each data line added its own "\n", so the last is one too many: lines "a" and "b" gave
        // "a\nb\n" and go out as "a\nb". A single empty data line goes out as an event with empty
        // data.
        if (!e.data.empty() && e.data.back() == '\n') e.data.pop_back();
        t.events.push_back(std::move(e));
    }
    t.data.clear();
    t.type.clear();
    t.id.clear();
    t.hasData = t.hasId = false;
}

// Takes one line without its ending. It is split at the first colon and one space after it is
// dropped: "data: x: y" gives field "data" and value "x: y". A line with no colon is all field,
// with an empty value; unknown fields are passed over.
void streamLine(Transfer& t, const std::string& line) {
    if (line.empty()) return dispatch(t);
    if (line[0] == ':') return;  // a comment: the server's heartbeat
    size_t colon = line.find(':');
    std::string field = line.substr(0, colon), value;
    if (colon != std::string::npos) {
        size_t at = colon + 1;
        if (at < line.size() && line[at] == ' ') ++at;
        value = line.substr(at);
    }
    if (field == "data") {
        t.data += value;
        t.data += '\n';
        t.hasData = true;
    } else if (field == "event") {
        t.type = value;
    } else if (field == "id") {
        // An id holding a zero byte is ignored, as the event stream format asks; it would also be
        // cut short when sent back as a header.
        if (value.find('\0') == std::string::npos) {
            t.id = value;
            t.hasId = true;
        }
    }
    // retry: ignored; we reconnect a second after a drop.
}

// Cuts the bytes into lines wherever the network split them; line and afterCR carry the state from
// one call to the next. Lines may end in LF, CR or CR LF.
void streamBytes(Transfer& t, const char* data, size_t size) {
    size_t at = 0;
    if (!t.started) {
        t.line.append(data, size);
        // Up to two bytes that could begin the mark are held back until more arrive. Once it is
        // decided, the held bytes pass through again without the mark, this time with started set.
        if (t.line.size() < 3 && std::string("\xEF\xBB\xBF").compare(0, t.line.size(), t.line) == 0) return;
        t.started = true;
        std::string head = std::move(t.line);
        t.line.clear();
        if (head.compare(0, 3, "\xEF\xBB\xBF") == 0) head.erase(0, 3);
        return streamBytes(t, head.data(), head.size());
    }
    for (; at < size; ++at) {
        char c = data[at];
        // "a\r\n" ends its line at the CR, and the LF is swallowed here. Otherwise it would count
        // as a blank line and dispatch the event too early, also when CR and LF come in separate
        // calls.
        if (c == '\n' && t.afterCR) {
            t.afterCR = false;
            continue;
        }
        t.afterCR = c == '\r';
        if (c == '\r' || c == '\n') {
            streamLine(t, t.line);
            t.line.clear();
        } else {
            t.line += c;
        }
    }
}

// The status line has been read by now, so status says whether these bytes are events or the
// reason for a refusal.
size_t onStreamBody(char* data, size_t, size_t size, void* user) {
    Transfer& t = *(Transfer*)user;
    if (t.status != 200) {
        // Past the cap the bytes are dropped but still counted as taken: the transfer then ends
        // normally, and streamEnded can read the reason from what was kept.
        size_t room = RefusalCap - std::min(RefusalCap, t.refusal.size());
        t.refusal.append(data, std::min(room, size));
        return size;
    }
    if (!t.connected) t.connected = true;
    streamBytes(t, data, size);
    return size;
}

size_t onStreamHeader(char* text, size_t, size_t size, void* user) {
    Transfer& t = *(Transfer*)user;
    if (size >= 5 && std::strncmp(text, "HTTP/", 5) == 0) {
        const char* space = (const char*)std::memchr(text, ' ', size);
        // "HTTP/1.1 200 OK" gives 200. An interim answer sets its own status first, so the blank
        // line after it does not count as connected.
        t.status = space ? std::strtol(space + 1, nullptr, 10) : 0;
    } else if (size <= 2 && t.status == 200) {
        // The end of the header: connected, even before the first byte.
        t.connected = true;
        t.why.clear();
    }
    return size;
}

// Used for the first connection and each later one, with the same easy handle, which must be out
// of the multi handle. What belonged to the old connection is cleared; lastId, the waiting events
// and why stay.
void startStream(Transfer& t) {
    t.status = 0;
    t.refusal.clear();
    t.line.clear();
    t.afterCR = false;
    t.started = false;
    t.data.clear();
    t.type.clear();
    t.id.clear();
    t.hasData = t.hasId = false;
    curl_slist_free_all(t.headers);
    t.headers = curl_slist_append(nullptr, "Accept: text/event-stream");
    t.headers = curl_slist_append(t.headers, "Cache-Control: no-cache");
    if (!t.lastId.empty()) t.headers = curl_slist_append(t.headers, ("Last-Event-ID: " + t.lastId).c_str());
    curl_easy_setopt(t.easy, CURLOPT_HTTPHEADER, t.headers);
    if (curl_multi_add_handle(multi, t.easy) == CURLM_OK) {
        t.running = true;
    } else {
        // Running stays false, so netPump tries again once reconnectAt has passed.
        t.why = "network error";
        t.reconnectAt = nowMs() + ReconnectMs;
    }
}

// Runs after every end of a stream, and each one leads to another try, a refusal too. A 200 that
// simply ends is a lost connection here, since a stream is not meant to finish.
void streamEnded(Transfer& t, CURLcode code) {
    bool refused = code == CURLE_OK && t.status != 200 && t.status != 0;
    if (refused) {
        // Parsed without exceptions: a body that is not JSON comes back discarded, and the status
        // number is told instead, as in "refused (503)".
        json j = json::parse(t.refusal, nullptr, false);
        if (!j.is_discarded() && j.is_object() && j.contains("error") && j["error"].is_string())
            t.why = j["error"].get<std::string>();
        else
            t.why = "refused (" + std::to_string(t.status) + ")";
    } else if (code == CURLE_OK) {
        t.why = "connection lost";
    } else {
        t.why = describe(code, t.easy);
    }
    // A half-read event is lost with its connection; Last-Event-ID brings it back.
    t.connected = false;
    t.reconnectAt = nowMs() + ReconnectMs;
}

bool httpUrl(const std::string& url) {
    return url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0;
}

// The options requests and streams share. The Transfer goes in as private data, which is how
// netPump gets from a finished easy handle back to its owner. Redirects are not followed, so a 3xx
// comes back as it is.
CURL* newEasy(Transfer& t, const std::string& url) {
    CURL* e = curl_easy_init();
    if (!e) return nullptr;
    curl_easy_setopt(e, CURLOPT_URL, url.c_str());
    curl_easy_setopt(e, CURLOPT_PRIVATE, &t);
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_TCP_KEEPALIVE, 1L);
    curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(e, CURLOPT_USERAGENT, "troka");
    return e;
}

// ---- The LAN question ----

// Padded so that the question is never shorter than the answer.
constexpr size_t QuestionSize = 64;

void closeFinder() {
    if (finder.fd >= 0) close(finder.fd);
    finder.fd = -1;
}

// Takes every datagram waiting; the socket does not block, so recvfrom fails once none is left.
// The deadline is checked after reading, so answers that came in time are kept even when the frame
// was late.
void readAnswers() {
    if (finder.fd < 0) return;
    char buf[512];
    for (;;) {
        sockaddr_in from{};
        socklen_t len = sizeof from;
        ssize_t n = recvfrom(finder.fd, buf, sizeof buf, 0, (sockaddr*)&from, &len);
        if (n < 0) break;
        // Anybody on the network may send here, so a datagram that is not the expected JSON is
        // skipped without an exception. One longer than buf arrives cut.
        json j = json::parse(std::string(buf, (size_t)n), nullptr, false);
        if (j.is_discarded() || !j.is_object() || !j.contains("troka") || !j.contains("port") ||
            !j["port"].is_number_integer())
            continue;
        int port = j["port"].get<int>();
        if (port <= 0 || port > 65535) continue;
        char addr[INET_ADDRSTRLEN];
        if (!inet_ntop(AF_INET, &from.sin_addr, addr, sizeof addr)) continue;
        std::string url = "http://" + std::string(addr) + ":" + std::to_string(port);
        // A server heard on loopback and on the LAN is one server.
        std::string key = j.contains("id") && j["id"].is_string() ? j["id"].get<std::string>() : url;
        // A key seen before in this search is dropped, so the first answer decides which address
        // is handed out.
        if (!finder.seen.insert(key).second) continue;
        finder.found.push_back(url);
    }
    if (nowMs() >= finder.until) closeFinder();
}

}  // namespace

// Returns 0 only when curl cannot be set up. Other failures still give a handle whose answer is
// NetFailed, so the caller learns of them through netTake as usual. Such a handle too stays open
// until taken or cancelled.
NetHandle netStart(const NetRequest& request) {
    if (!ready()) return 0;
    auto owned = std::make_unique<Transfer>();
    Transfer& t = *owned;
    t.handle = nextHandle();
    transfers[t.handle] = std::move(owned);
    if (!httpUrl(request.url)) {
        t.answer.state = NetFailed;
        t.answer.error = "bad address";
        return t.handle;
    }
    CURL* e = t.easy = newEasy(t, request.url);
    if (!e) {
        t.answer.state = NetFailed;
        t.answer.error = "out of memory";
        return t.handle;
    }
    if (request.method == "GET") {
        curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    } else if (request.method == "HEAD") {
        curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
    } else {
        // The size goes in before the body: COPYPOSTFIELDS copies that many bytes, zero bytes
        // included. The copy is needed because the request may be gone once netStart returns.
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, (curl_off_t)request.body.size());
        curl_easy_setopt(e, CURLOPT_COPYPOSTFIELDS, request.body.c_str());
        // The body options have made this a POST; only the method's word changes, for a PUT or
        // DELETE with the same body handling.
        if (request.method != "POST") curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }
    // No form type unless asked, and no Expect: our server never says 100.
    t.headers = curl_slist_append(nullptr, request.contentType.empty() ? "Content-Type:"
                                                                         : ("Content-Type: " + request.contentType).c_str());
    t.headers = curl_slist_append(t.headers, "Expect:");
    if (!request.authorization.empty())
        t.headers = curl_slist_append(t.headers, ("Authorization: " + request.authorization).c_str());
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, t.headers);
    long total = request.timeoutMs > 0 ? request.timeoutMs : 10000;
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, total);
    // Connecting gets at most half of the default 10000 ms, and never more than the whole: with a
    // timeout of 3000 both limits are 3000.
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, std::min(total, 5000L));
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &t);
    if (curl_multi_add_handle(multi, e) != CURLM_OK) {
        t.answer.state = NetFailed;
        t.answer.error = "network error";
        return t.handle;
    }
    t.running = true;
    // Under way at once: the connection starts before the next frame.
    int running = 0;
    curl_multi_perform(multi, &running);
    return t.handle;
}

NetAnswer netTake(NetHandle request) {
    Transfer* t = find(request, false);
    if (!t) {
        NetAnswer a;
        a.state = NetFailed;
        a.error = "no such request";
        return a;
    }
    // A fresh answer, so what has been read so far is not shown before the transfer ends.
    if (t->answer.state == NetWaiting) return NetAnswer{};
    // Moved out before forget destroys the Transfer. A second netTake with this handle gives "no
    // such request".
    NetAnswer a = std::move(t->answer);
    forget(request);
    return a;
}

void netCancel(NetHandle request) {
    if (find(request, false)) forget(request);
}

// As with netStart, 0 means only that curl is missing. After a bad address or a failed newEasy the
// stream has no easy handle, so netPump never retries it and why keeps the reason until it is
// closed.
NetHandle netOpenStream(const std::string& url, int64_t lastEventId) {
    if (!ready()) return 0;
    auto owned = std::make_unique<Transfer>();
    Transfer& t = *owned;
    t.isStream = true;
    t.handle = nextHandle();
    t.url = url;
    if (lastEventId > 0) t.lastId = std::to_string(lastEventId);
    transfers[t.handle] = std::move(owned);
    if (!httpUrl(url)) {
        t.why = "bad address";
        return t.handle;
    }
    CURL* e = t.easy = newEasy(t, url);
    if (!e) {
        t.why = "out of memory";
        return t.handle;
    }
    curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, StreamConnectMs);
    // Under one byte a second for the whole silent time ends the stream as "timed out", and
    // netPump reconnects. No overall timeout is set, as that would cut a healthy stream.
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, StreamSilentSeconds);
    // A stream has no end: no compression to flush, a connection of its own.
    curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, nullptr);
    curl_easy_setopt(e, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(e, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, onStreamHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, onStreamBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &t);
    t.why = "connecting";
    startStream(t);
    int running = 0;
    curl_multi_perform(multi, &running);
    return t.handle;
}

bool netNextEvent(NetHandle stream, NetEvent* event) {
    Transfer* t = find(stream, true);
    if (!t || t->events.empty()) return false;
    if (event) *event = std::move(t->events.front());
    t->events.pop_front();
    return true;
}

bool netStreamConnected(NetHandle stream, std::string* error) {
    Transfer* t = find(stream, true);
    if (t && t->connected) return true;
    if (error) *error = t ? t->why : "no such stream";
    return false;
}

void netCloseStream(NetHandle stream) {
    if (find(stream, true)) forget(stream);
}

// Called again and again, it drives everything: curl moves the bytes, finished transfers are
// settled, then dropped streams whose second is over start again. Without these calls no request
// gets its answer.
void netPump() {
    if (finder.fd >= 0) readAnswers();
    if (!multi || transfers.empty()) return;
    int running = 0;
    curl_multi_perform(multi, &running);
    int left = 0;
    while (CURLMsg* m = curl_multi_info_read(multi, &left)) {
        if (m->msg != CURLMSG_DONE) continue;
        Transfer* t = nullptr;
        curl_easy_getinfo(m->easy_handle, CURLINFO_PRIVATE, (char**)&t);
        // Read before the handle is removed: removal makes the message m invalid.
        CURLcode code = m->data.result;
        curl_multi_remove_handle(multi, m->easy_handle);
        if (!t) continue;
        t->running = false;
        if (t->isStream) {
            streamEnded(*t, code);
        } else if (code == CURLE_OK) {
            // Any HTTP status counts as answered, a 404 or 500 included; NetFailed is for
            // transfers that brought no whole answer.
            long status = 0;
            curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &status);
            t->answer.state = NetAnswered;
            t->answer.status = (int32_t)status;
        } else {
            t->answer.state = NetFailed;
            t->answer.error = t->tooLarge ? "answer too large" : describe(code, t->easy);
            // What came before the failure is only part of a body, so it is not handed out.
            t->answer.body.clear();
        }
    }
    // Taken after the loop above, where streamEnded set reconnectAt a second ahead, so a stream
    // that has just dropped waits its turn. startStream adds and removes no map entries, so the
    // loop over them holds.
    int64_t now = nowMs();
    bool started = false;
    for (auto& [h, t] : transfers) {
        if (t->isStream && t->easy && !t->running && now >= t->reconnectAt) {
            startStream(*t);
            started = true;
        }
    }
    if (started) curl_multi_perform(multi, &running);
}

int netOpenCount() { return (int)transfers.size(); }

std::string netPageOrigin() { return ""; }

bool netFindThisMachineOnly = false;

// Starts a new search and drops the old one with its untaken addresses. It only sends; answers are
// read by netPump or netFoundServer. Without a socket there are simply none.
void netFindServers() {
    closeFinder();
    finder.seen.clear();
    finder.found.clear();
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return;
    int yes = 1;
    // The system refuses to send to a broadcast address without this.
    setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &yes, sizeof yes);
    finder.fd = fd;
    finder.until = nowMs() + FindMs;
    char question[QuestionSize];
    // Six letters, then 58 spaces up to the 64 bytes.
    std::memset(question, ' ', sizeof question);
    std::memcpy(question, "troka?", 6);
    auto ask = [&](in_addr_t to) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(DefaultServerPort);
        a.sin_addr.s_addr = to;
        sendto(fd, question, sizeof question, 0, (sockaddr*)&a, sizeof a);
    };
    // This machine first: its answer is the one kept for a server also on the LAN.
    ask(htonl(INADDR_LOOPBACK));
    if (netFindThisMachineOnly) return;
    ask(htonl(INADDR_BROADCAST));
    // 255.255.255.255 leaves by one interface only; each network's own broadcast reaches the rest.
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) == 0) {
        for (ifaddrs* i = list; i; i = i->ifa_next) {
            if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET || !(i->ifa_flags & IFF_BROADCAST) ||
                (i->ifa_flags & IFF_LOOPBACK) || !i->ifa_broadaddr)
                continue;
            ask(((sockaddr_in*)i->ifa_broadaddr)->sin_addr.s_addr);
        }
        freeifaddrs(list);
    }
}

bool netFoundServer(std::string* url) {
    // Reads for itself, so a caller need not run netPump to find servers. Addresses come out in
    // the order they were heard.
    readAnswers();
    if (finder.found.empty()) return false;
    if (url) *url = finder.found.front();
    finder.found.pop_front();
    return true;
}

}  // namespace platform
