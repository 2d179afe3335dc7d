// Raw bytes as an HTTP request: Beast's parser, then the server's router on
// a throwaway SQLite, with a player, a running game and a daily start in it.
#include <boost/beast.hpp>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "server/app.h"

namespace http = boost::beast::http;

namespace {

int64_t stillClock() { return 1767225600000; }  // one instant: the same input, the same path

App* setUp() {
    static App app;
    char dir[] = "/tmp/troka-fuzz-server-XXXXXX";
    if (!mkdtemp(dir)) std::abort();
    std::string error;
    app.clockMs = stillClock;
    app.limits = Limits{0, 0, 0, 0};
    if (!appOpen(app, std::string("sqlite:") + dir + "/db", false, error)) std::abort();
    // Player 1 has the secret "s", player 2 "t" (SHA-256 below); game ABCDEF runs.
    dbQuery(app.db, "INSERT INTO players (name, name_key, secret_hash, created) VALUES"
                    " ('Ann', 'ann', '043a718774c572bd8a25adbeb1bfcd5c0256ae11cecf9f9c3f925d0e52beaf89', 0),"
                    " ('Bob', 'bob', 'e3b98a4da31a127d4bde6e43033f66ba274cab0eb7eb1c70ec41402bf6273dd8', 0)");
    Request r;
    r.peer = "p";
    r.method = "POST";
    r.target = "/api/games";
    r.authorization = "Bearer 1:s";
    r.body = R"({"players":2,"turns":5,"turnSeconds":60})";
    Reply made = route(app, r);
    std::string code = made.body.substr(made.body.find("\"code\":\"") + 8, 6);
    dbQuery(app.db, "UPDATE games SET code = 'ABCDEF' WHERE code = ?", {P(code)});
    r.target = "/api/games/ABCDEF/join";
    r.authorization = "Bearer 2:t";
    route(app, r);
    r.target = "/api/daily/start";
    route(app, r);
    return &app;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static App* app = setUp();
    http::request_parser<http::string_body> parser;
    parser.eager(true);
    parser.body_limit(ReplayBodyLimit);
    boost::beast::error_code ec;
    parser.put(boost::asio::buffer(data, size), ec);
    if (ec || !parser.is_done()) return 0;
    auto& req = parser.get();
    Request r;
    r.method = std::string(req.method_string());
    r.target = std::string(req.target());
    r.body = req.body();
    if (r.body.size() > bodyLimit(r.method, r.target)) return 0;  // the network side answers 413
    r.authorization = std::string(req[http::field::authorization]);
    r.lastEventId = std::string(req["Last-Event-ID"]);
    r.peer = "fuzz";
    Reply reply = route(*app, r);
    if (reply.verify) reply = reply.finish(*app, VerifyResult{false, "not in the fuzzer"});
    if (reply.status < 200 || reply.status > 599) std::abort();
    if (reply.type == "application/json" && !reply.body.empty() && reply.body[0] != '{') std::abort();
    return 0;
}
