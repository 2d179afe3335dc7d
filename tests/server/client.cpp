/*
 * Runs the server as a child process and talks to it over loopback with blocking sockets, a new
 * connection for each request. Failures come back as values a test can check (status 0, an empty
 * string, a null event), not as exceptions. A test sets a ServerProcess's database and extra
 * arguments, starts it, and then uses its port for calls, event streams and new players. The daily
 * helpers turn a recorded game into the progress requests that the server expects.
 */
#include "client.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <libpq-fe.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/asio.hpp>
#include <boost/beast.hpp>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "core/replaycodec.h"
#include "protocol/witness.h"

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace boost {
// Boost leaves this function to the program when exceptions are turned off. Its callers count on
// it not returning, hence the abort.
void throw_exception(const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    std::abort();
}
void throw_exception(const std::exception& e, const boost::source_location&) { throw_exception(e); }
}  // namespace boost

namespace {

// Reports a refused connection as false, which start() depends on: it calls again and again before
// the server listens.
bool connectTo(asio::io_context& io, tcp::socket& socket, int port) {
    boost::system::error_code ec;
    socket.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), (unsigned short)port), ec);
    (void)io;
    return !ec;
}

}  // namespace

// Status 0 stands for a failure to connect, write or read, so a test comparing the status fails
// without a separate check.
Response call(int port, const std::string& method, const std::string& target, const std::string& body,
              const std::string& auth, const std::vector<std::pair<std::string, std::string>>& extra) {
    Response out;
    asio::io_context io;
    tcp::socket socket(io);
    if (!connectTo(io, socket, port)) return out;
    http::request<http::string_body> req(http::string_to_verb(method), target, 11);
    req.set(http::field::host, "127.0.0.1");
    if (!auth.empty()) req.set(http::field::authorization, auth);
    // set() replaces a field of the same name, so an extra header can override Host or
    // Authorization, and of two with one name the last stays.
    for (auto& [k, v] : extra) req.set(k, v);
    req.body() = body;
    // Works out Content-Length from the body, so it has to follow the body's assignment.
    req.prepare_payload();
    boost::system::error_code ec;
    http::write(socket, req, ec);
    if (ec) return out;
    beast::flat_buffer buffer;
    http::response_parser<http::string_body> parser;
    parser.body_limit(64 << 20);
    http::read(socket, buffer, parser, ec);
    if (ec) return out;
    auto& res = parser.get();
    out.status = (int)res.result_int();
    out.body = res.body();
    out.retryAfter = std::string(res[http::field::retry_after]);
    out.location = std::string(res[http::field::location]);
    out.type = std::string(res[http::field::content_type]);
    return out;
}

// Stops when the peer closes or a whole answer is in. With headers ending at byte 120 and
// Content-Length 45, that is at 165 bytes; without a Content-Length it reads until the close.
std::string rawExchange(int port, const std::string& bytes) {
    asio::io_context io;
    tcp::socket socket(io);
    if (!connectTo(io, socket, port)) return {};
    boost::system::error_code ec;
    asio::write(socket, asio::buffer(bytes), ec);
    std::string got;
    char buf[4096];
    for (;;) {
        size_t n = socket.read_some(asio::buffer(buf), ec);
        if (ec || n == 0) break;
        got.append(buf, n);
        if (got.find("\r\n\r\n") != std::string::npos) {
            // Enough: the status line and headers (and likely the body).
            size_t cl = got.find("Content-Length: ");
            size_t head = got.find("\r\n\r\n") + 4;
            if (cl != std::string::npos && got.size() >= head + std::stoul(got.substr(cl + 16))) break;
        }
    }
    return got;
}

// Binding to port 0 lets the system pick. The acceptor closes on return, which leaves the number
// for the server to bind.
int freePort() {
    asio::io_context io;
    tcp::acceptor a(io);
    boost::system::error_code ec;
    a.open(tcp::v4(), ec);
    a.bind(tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0), ec);
    return a.local_endpoint(ec).port();
}

bool ServerProcess::start() {
    // A port already set is kept, so a server started again after kill9() or stop() answers at the
    // same address.
    if (!port) port = freePort();
    std::vector<std::string> args = {TROKA_SERVER_BINARY, "--listen", "127.0.0.1:" + std::to_string(port), "--db", db,
                                     "--verifier", TROKA_VERIFIER, "--data", TROKA_SOURCE_DIR "/data"};
    // Places 6 and 8 are the values after --verifier and --data; they shift if an argument is put
    // in before them.
    if (const char* v = getenv("TROKA_TEST_VERIFIER")) args[6] = v;
    if (const char* d = getenv("TROKA_TEST_VERIFIER_DATA")) args[8] = d;
    // The suite shares the cores with other lanes, and the verifier runs at nice 10.
    args.insert(args.end(), {"--verify-seconds", "120"});
    // Refusals at once; the abuse tests ask for the hold.
    args.insert(args.end(), {"--refusal-hold", "0"});
    // Last, so a test's own --verifier or --refusal-hold comes after the defaults.
    args.insert(args.end(), extra.begin(), extra.end());
    // These pointers lead into the strings of args, which must not change from here to the exec.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid = fork();
    if (pid == 0) {
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        execv(argv[0], argv.data());
        // _exit, so a failed exec does not run the test program's exit handlers in the child.
        _exit(127);
    }
    // Up to 300 tries 50 ms apart, some 15 seconds plus the calls. After that pid stays set, so
    // the destructor still ends the child.
    for (int i = 0; i < 300; ++i) {
        if (call(port, "GET", "/api/daily").status == 200) return true;
        int status;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            // The child is already reaped; clearing pid keeps stop() from signalling a number that
            // may belong to another process.
            pid = 0;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

void ServerProcess::kill9() {
    // Needed because kill() with pid 0 signals the whole process group, the tests included.
    if (!pid) return;
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    pid = 0;
}

void ServerProcess::stop() {
    if (!pid) return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    pid = 0;
}

bool EventStream::open(int port, const std::string& target, const std::string& lastEventId) {
    asio::io_context io;
    tcp::socket socket(io);
    if (!connectTo(io, socket, port)) return false;
    std::string req = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept: text/event-stream\r\n";
    if (!lastEventId.empty()) req += "Last-Event-ID: " + lastEventId + "\r\n";
    req += "\r\n";
    boost::system::error_code ec;
    asio::write(socket, asio::buffer(req), ec);
    if (ec) return false;
    // Takes the descriptor out of Asio, which would otherwise close it on return. True means only
    // that the request went out; the status is not looked at.
    fd = socket.release(ec);
    return fd >= 0;
}

// Events of another type are passed over for good: waiting for a later one loses those before it.
// Null means time ran out or the stream ended.
json EventStream::next(const std::string& type, double seconds) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds((int)(seconds * 1000));
    for (;;) {
        // Complete events past what was taken.
        size_t at;
        while ((at = text.find("\n\n", taken)) != std::string::npos) {
            std::string block = text.substr(taken, at - taken);
            taken = at + 2;
            // The response headers end in \r\n\r\n, which holds no \n\n, so they arrive as part of
            // the first block and this search steps over them.
            size_t data = block.find("data: ");
            if (data == std::string::npos) continue;
            json j = json::parse(block.substr(data + 6, block.find('\n', data) - data - 6), nullptr, false);
            if (!j.is_discarded() && (type.empty() || j.value("type", "") == type)) return j;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        // Checked after the buffered events, so one that has already arrived is returned even when
        // no time is left.
        if (left.count() <= 0) return json();
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, (int)left.count()) <= 0) continue;
        char buf[4096];
        ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) return json();
        text.append(buf, (size_t)n);
    }
}

EventStream::~EventStream() {
    if (fd >= 0) close(fd);
}

std::string readFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

std::string tempDir() {
    char t[] = "/tmp/troka-server-test-XXXXXX";
    return mkdtemp(t) ? t : "/tmp";
}

std::string freshDatabase(bool postgres) {
    if (!postgres) return "sqlite:" + tempDir() + "/troka.sqlite";
    const char* base = getenv("TROKA_TEST_PG");
    if (!base) return {};
    static int count = 0;
    // Process id and counter, such as t4711_2, keep test programs running side by side apart.
    std::string name = "t" + std::to_string(getpid()) + "_" + std::to_string(++count);
    PGconn* c = PQconnectdb(base);
    PGresult* r = PQexec(c, ("CREATE DATABASE " + name).c_str());
    bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
    PQclear(r);
    PQfinish(c);
    if (!ok) return {};
    std::string url = base;
    return url + (url.find('?') == std::string::npos ? "?" : "&") + "dbname=" + name;
}

std::vector<std::string> dailyPoints(const std::string& bytes) {
    Replay r;
    char why[200];
    if (!decodeReplay(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &r, why, sizeof why)) return {};
    return replayWitnessBodies(r);
}

bool sendDailyPoints(int port, const std::string& auth, const std::string& replayBytes) {
    std::vector<std::string> points = dailyPoints(replayBytes);
    for (const std::string& p : points)
        if (call(port, "POST", "/api/daily/progress", p, auth).status != 200) return false;
    // A replay that does not decode gives no points, and that must not pass for success.
    return !points.empty();
}

Account newPlayer(int port, const std::string& name) {
    Response r = call(port, "POST", "/api/players", json{{"name", name}}.dump());
    EXPECT_EQ(r.status, 201) << r.body;
    Account a;
    json j = r.js();
    if (j.is_object() && j.contains("id")) a.id = j["id"].get<int64_t>(), a.secret = j["secret"].get<std::string>();
    return a;
}
