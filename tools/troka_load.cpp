// Load for troka-server (figures, not a test), one process over Asio:
//
//   troka-load shots PORT GAMES SECONDS [RATE]
//       Two-player games, each shot sent by the seat whose turn the last
//       answer named. RATE 0: every game keeps one shot in flight (as fast
//       as the server goes); else RATE shots a second across the games,
//       latency counted from when each shot was due.
//   troka-load watch PORT STREAMS SECONDS RATE
//       STREAMS event streams, six on each game, held open; RATE shots a
//       second into those games; the time from a shot's request to each of
//       its watchers reading the event.
//   troka-load playnow PORT PAIRS
//       Play Now end to end: PAIRS times, two new players; one asks and
//       waits, then the other asks: the time from the second asking to its
//       answer naming their game, and until the first's next look says so.
//   troka-load abuse PORT CONNECTIONS SUBMISSIONS SECONDS REPLAY
//       A hostile client: CONNECTIONS held open from 16 addresses
//       (127.0.1.x; a quarter asking for event streams, the rest half-sent
//       requests) and SUBMISSIONS forged record submissions kept in flight
//       from 16 more (127.0.3.x; a quarter 256 KB bodies under a wrong
//       secret), each sent again once answered. Meanwhile 20 honest players (127.0.2.x) each start the
//       daily game and submit REPLAY, whose seed must be the day's. Run the
//       honest shots beside it with `shots`.
//
// An ended game is replaced by a new one. Prints ok, refused (non-2xx) and
// latency percentiles.
#include <sys/resource.h>
#include <unistd.h>

#include <utility>  // before Asio: its awaitable wants std::exchange
#include <algorithm>
#include <boost/asio.hpp>
#include <boost/beast.hpp>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/replaycodec.h"
#include "protocol/witness.h"

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using error_code = boost::system::error_code;
using json = nlohmann::json;
using Clock = std::chrono::steady_clock;

namespace boost {
// Boost calls these two overloads in place of a throw when it is built with exceptions off, and it
// relies on them not returning. So the message goes to stderr and the process aborts.
void throw_exception(const std::exception& e) {
    std::fprintf(stderr, "troka-load: %s\n", e.what());
    std::abort();
}
void throw_exception(const std::exception& e, const boost::source_location&) { throw_exception(e); }
}  // namespace boost

namespace {

// One thread calls io.run(), so the handlers run one at a time. That is why the counters, the
// latencies and the state of the lanes, holders and players are shared without locks. The hint of
// 1 tells Asio to expect a single thread.
asio::io_context io(1);
unsigned short port = 0;
// ok counts 2xx answers and refused counts the rest, including the status 0 that Conn reports when
// no HTTP answer came. Both feed the exit code as well as the printed line.
int64_t ok = 0, refused = 0, late = 0;  // late: due while every game still waited for an answer
// Filled by whichever mode runs. In shots and playnow there is one entry per answer, refused ones
// included; in watch there is one per event delivered, so its size need not match ok.
std::vector<double> latencies;  // ms

double msSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

// Several loopback sources, so ten thousand streams do not run out of ports.
tcp::endpoint source(int i) {
    return tcp::endpoint(asio::ip::make_address_v4(0x7f000001u + (unsigned)(i % 50)), 0);
}

// One keep-alive connection, one request at a time.
struct Conn : std::enable_shared_from_this<Conn> {
    using Done = std::function<void(int status, const std::string& body)>;
    tcp::socket socket{io};
    // Kept between requests, because a read may take in more bytes than one answer holds and the
    // next read has to start from them.
    beast::flat_buffer buffer;
    // Asio and Beast keep only references to the request and response during an operation, so they
    // live here and not on the stack. A second call before `done` has run would overwrite a
    // request still being written.
    http::request<http::string_body> req;
    http::response<http::string_body> res;
    bool connected = false;
    int index;
    // May be replaced after construction, but only before the first call: the socket is bound to
    // it when it connects, and later calls reuse that connection.
    tcp::endpoint from;
    explicit Conn(int i) : index(i), from(source(i)) {}

    // Builds the request, connects if this is the first call, then hands over to send. `done` gets
    // the HTTP status and body, or status 0 and the error text when connecting, writing or reading
    // failed. It runs later from the io loop, not inside call, so callers may issue the next
    // request from it without deepening the stack.
    void call(http::verb verb, const std::string& target, const std::string& auth, const std::string& body, Done done) {
        req = {};
        req.method(verb);
        req.target(target);
        req.version(11);
        req.set(http::field::host, "127.0.0.1");
        if (!auth.empty()) req.set(http::field::authorization, auth);
        req.body() = body;
        // Sets Content-Length from the body, so it has to come after the body is assigned.
        req.prepare_payload();
        // The handlers hold this pointer, so a Conn whose caller has let go of it still lives
        // until its answer arrives.
        auto self = shared_from_this();
        if (connected) return send(std::move(done));
        error_code ec;
        // A socket must be open before it can be bound, and bound before it connects, or the
        // kernel would pick the source address itself.
        socket.open(tcp::v4(), ec);
        socket.bind(from, ec);
        socket.async_connect(tcp::endpoint(asio::ip::make_address_v4("127.0.0.1"), port),
                             [self, done = std::move(done)](error_code ec) mutable {
                                 if (ec) return done(0, ec.message());
                                 self->connected = true;
                                 // Turns off Nagle's algorithm, which can hold back a small write
                                 // while an earlier one is unacknowledged and would add that wait
                                 // to the measured latency.
                                 self->socket.set_option(tcp::no_delay(true), ec);
                                 self->send(std::move(done));
                             });
    }

    // Writes the request, then reads one whole answer. `done` moves from handler to handler and is
    // called on exactly one path: write error, read error or answer.
    void send(Done done) {
        auto self = shared_from_this();
        http::async_write(socket, req, [self, done = std::move(done)](error_code ec, size_t) mutable {
            if (ec) return done(0, ec.message());
            self->res = {};
            http::async_read(self->socket, self->buffer, self->res, [self, done = std::move(done)](error_code ec, size_t) {
                if (ec) return done(0, ec.message());
                done((int)self->res.result_int(), self->res.body());
            });
        });
    }
};

// One pair of accounts serves all the lanes of a run. Lanes hold a pointer to it, so it has to
// outlive io.run().
struct Players {
    std::string a, b;  // Authorization of seat 1 and seat 2
};

// Turns the answer to a new player into an Authorization value: id 12 with secret abc becomes
// "Bearer 12:abc". Parsing is told not to throw, so a body that is not JSON, or has no id, gives
// an empty string, which the callers treat as a failure.
std::string credentials(const std::string& body) {
    json j = json::parse(body, nullptr, false);
    if (j.is_discarded() || !j.contains("id")) return {};
    return "Bearer " + std::to_string(j["id"].get<int64_t>()) + ":" + j["secret"].get<std::string>();
}

// A two-player game, its turn as the server last said it.
struct Lane {
    std::shared_ptr<Conn> conn;
    Players* players;
    std::string code;
    int64_t shot = 0;
    int seat = 1;
    // Goes up at the start of each setup, so the first game is 1. watch depends on that to tell
    // the game its streams follow from a later one in the same lane.
    int serial = 0;  // which of this lane's games
    // A lane can take a shot only when it is ready and not busy. ready is false while a game is
    // being created and joined; busy is true from sending a shot until its answer.
    bool ready = false, busy = false;
    std::function<void()> onReady;

    // Creates a game as the first player, joins it as the second, then asks for its state to learn
    // whose turn it is and the shot number. The three requests are nested because each needs the
    // one before. The handlers capture a bare `this`, so the lane must stay at its address until
    // io.run() returns.
    void setup() {
        ready = false;
        ++serial;
        conn->call(http::verb::post, "/api/games", players->a, R"({"players":2,"turns":1000,"turnSeconds":86400})",
                   [this](int status, const std::string& body) {
                       if (status != 201) return fatal("create", body);
                       code = json::parse(body, nullptr, false).value("code", "");
                       conn->call(http::verb::post, "/api/games/" + code + "/join", players->b, "",
                                  [this](int status, const std::string& body) {
                                      if (status != 200) return fatal("join", body);
                                      conn->call(http::verb::get, "/api/games/" + code, "", "",
                                                 [this](int status, const std::string& body) {
                                                     if (status != 200) return fatal("game", body);
                                                     json g = json::parse(body, nullptr, false);
                                                     seat = g.value("current", 1);
                                                     shot = g.value("shot", 0);
                                                     // Set before the waiting callback runs, because
                                                     // shots' loop tests it first and would otherwise go
                                                     // straight back to waiting.
                                                     ready = true;
                                                     // Once: whoever waits may set it again.
                                                     auto waiting = std::move(onReady);
                                                     // A moved-from std::function is left in an
                                                     // unspecified state, so it is emptied outright
                                                     // before the callback gets the chance to set a new
                                                     // one.
                                                     onReady = nullptr;
                                                     if (waiting) waiting();
                                                 });
                                  });
                   });
    }

    // Exits the process, so code after a call to it does not run even where the caller writes no
    // return. The void result lets handlers write `return fatal(...)`.
    static void fatal(const char* what, const std::string& body) {
        std::fprintf(stderr, "troka-load: %s failed: %s\n", what, body.c_str());
        std::exit(1);
    }

    // One shot by the seat to play; `done` with the answer's status.
    void fire(std::function<void(int)> done) {
        // Needs a lane that is ready and not busy; the callers check. Marking it busy here, before
        // anything is sent, stops one tick from choosing the same game twice.
        busy = true;
        char body[96];
        // Side and position follow from the shot number, so they stay within 0 to 3 and 1 to 10:
        // shot 13 goes to side 1, position 4. The fixed text is 29 characters, so even three
        // numbers of 20 digits fit in the 96 bytes.
        std::snprintf(body, sizeof body, R"({"shot":%lld,"side":%lld,"position":%lld})", (long long)shot,
                      (long long)(shot % 4), (long long)(shot % 10 + 1));
        conn->call(http::verb::post, "/api/games/" + code + "/shots", seat == 1 ? players->a : players->b, body,
                   [this, done = std::move(done)](int status, const std::string& answer) {
                       busy = false;
                       // Only a 200 moves the game on. After another status the shot number and
                       // seat stay as they were, and the next fire sends the same shot again.
                       if (status == 200) {
                           json j = json::parse(answer, nullptr, false);
                           shot = j.value("shot", shot) + 1;
                           seat = j.value("next", seat);
                           // Starts the replacement before `done` runs. setup clears ready at
                           // once, so a `done` that wants to fire again sees it must wait for the
                           // new game.
                           if (j.value("status", "") == "ended") setup();
                       }
                       // Called last, with busy already cleared, since it may fire this lane again
                       // from inside the call.
                       done(status);
                   });
    }
};

void count(int status) { (status >= 200 && status < 300 ? ok : refused) += 1; }

// Sorts the latencies in place, then reads a percentile at index q times the count, rounded down
// and capped at the last entry. With 10 samples p50 is index 5, the sixth smallest, and p99 is
// index 9, the largest. With no samples it prints zeros.
void report(const char* what, double seconds) {
    std::sort(latencies.begin(), latencies.end());
    auto at = [](double q) { return latencies.empty() ? 0.0 : latencies[std::min(latencies.size() - 1, (size_t)(q * latencies.size()))]; };
    if (late) std::printf("%lld shots not sent: every game was waiting for an answer\n", (long long)late);
    std::printf("%s: %lld ok (%.0f/s), %lld non-2xx; latency p50 %.1f ms, p99 %.1f ms, max %.1f ms\n", what,
                (long long)ok, ok / seconds, (long long)refused, at(0.5), at(0.99), latencies.empty() ? 0.0 : latencies.back());
}

// Makes two players, then `then`.
void makePlayers(Players& p, std::function<void()> then) {
    // Both players are made over one connection, one after the other. The process id in the names
    // keeps runs close together from asking for the same ones. `p` is filled by reference from
    // later handlers, so it must outlive them.
    auto conn = std::make_shared<Conn>(0);
    std::string tag = std::to_string(getpid() % 100000);
    conn->call(http::verb::post, "/api/players", "", "{\"name\":\"A" + tag + "\"}",
               [&p, conn, tag, then](int, const std::string& body) {
                   p.a = credentials(body);
                   conn->call(http::verb::post, "/api/players", "", "{\"name\":\"B" + tag + "\"}",
                              [&p, conn, then](int, const std::string& body) {
                                  p.b = credentials(body);
                                  if (p.a.empty() || p.b.empty()) Lane::fatal("players", body);
                                  then();
                              });
               });
}

// Ready lanes, then `then`; at most `parallel` set up at once.
void setupLanes(std::vector<std::unique_ptr<Lane>>& lanes, int parallel, std::function<void()> then) {
    // The counters and the starter are on the heap because setupLanes returns long before the
    // lanes are ready. `next` counts lanes begun and `readyCount` lanes finished; they differ by
    // those still being set up.
    auto next = std::make_shared<size_t>(0);
    auto readyCount = std::make_shared<size_t>(0);
    auto start = std::make_shared<std::function<void()>>();
    *start = [&lanes, next, readyCount, then, start] {
        // A chain that finds no lane left just ends, so `parallel` may be larger than the number
        // of lanes.
        if (*next >= lanes.size()) return;
        Lane& l = *lanes[(*next)++];
        l.onReady = [&lanes, readyCount, then, start] {
            // Each lane that becomes ready starts one more, which keeps the number in progress at
            // `parallel` or below. With 20 lanes and 8 at once, 8 begin, the other 12 follow as
            // places free up, and the twentieth to finish calls `then`. There must be at least one
            // lane, as `then` is called from nowhere else.
            if (++*readyCount == lanes.size()) then();
            else (*start)();
        };
        l.setup();
    };
    for (int i = 0; i < parallel; ++i) (*start)();
}

// Two ways to load the server. In the closed loop each game sends its next shot when the last is
// answered, so a slow server is asked less. At a fixed rate the shots come due by the clock
// whatever the server does. The callbacks refer to locals of this function, which live until
// io.run() returns.
int shots(int games, double seconds, double rate) {
    Players players;
    std::vector<std::unique_ptr<Lane>> lanes;
    for (int i = 0; i < games; ++i) {
        lanes.push_back(std::make_unique<Lane>());
        lanes.back()->conn = std::make_shared<Conn>(i);
        lanes.back()->players = &players;
    }
    // Set only once all the lanes are ready, so making players and games is not part of the
    // measured time.
    Clock::time_point begin, end;
    asio::steady_timer pace(io);
    size_t rr = 0;
    // Shots dealt with so far, sent or counted late. It is also the number of the next one, from
    // which its due time is worked out.
    int64_t due = 0;
    std::function<void()> fireClosed;
    std::function<void(Lane&)> loop = [&](Lane& l) {
        // After the end no new shot is sent, but those in flight are still answered and counted.
        // With nothing left pending, io.run() returns by itself.
        if (Clock::now() >= end) return;
        if (!l.ready) {
            // The lane's game ended and its replacement is being set up. The loop resumes when it
            // is ready, and takes a new start time then, so the setup does not count as latency.
            l.onReady = [&] { loop(l); };
            return;
        }
        auto sent = Clock::now();
        l.fire([&, sent](int status) {
            count(status);
            latencies.push_back(msSince(sent));
            loop(l);
        });
    };
    std::function<void()> tick = [&] {
        auto now = Clock::now();
        if (now >= end) return;
        // Shots due by now at the fixed rate, each to the next game free to take it.
        int64_t target = (int64_t)(std::chrono::duration<double>(now - begin).count() * rate);
        // The target comes from elapsed time and not from the number of ticks, so a timer that
        // fires late loses no shots. At 200 a second, 50 ms in, the target is 10; if 7 are done,
        // three go out in this tick.
        for (; due < target; ++due) {
            // When this shot should have gone out: at 200 a second, shot 7 is due 35 ms after the
            // start. Latency is counted from here, so time lost to a late tick shows in the
            // figures.
            auto when = begin + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(due / rate));
            Lane* free = nullptr;
            for (size_t k = 0; k < lanes.size() && !free; ++k) {
                Lane& l = *lanes[(rr + k) % lanes.size()];
                // The next search starts just past the chosen lane, which spreads the shots over
                // the games. With 5 lanes and rr at 3, if lane 3 is busy and lane 4 is free, lane
                // 4 is taken and rr becomes 0.
                if (l.ready && !l.busy) free = &l, rr = (rr + k + 1) % lanes.size();
            }
            // A shot with no free game is counted and dropped, not queued, so a stall does not
            // turn into a burst above the rate later.
            if (!free) {
                ++late;
                continue;
            }
            free->fire([when](int status) {
                count(status);
                latencies.push_back(msSince(when));
            });
        }
        pace.expires_after(std::chrono::microseconds(500));
        pace.async_wait([&](error_code) { tick(); });
    };
    makePlayers(players, [&] {
        setupLanes(lanes, 8, [&] {
            begin = Clock::now();
            end = begin + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
            if (rate <= 0)
                for (auto& l : lanes) loop(*l);
            else
                tick();
        });
    });
    io.run();
    report(rate <= 0 ? "shots, closed loop" : "shots, fixed rate", seconds);
    // A single refused or unsent shot makes the run exit with 1.
    return refused || late ? 1 : 0;
}

// A stream of one game's events, read as text.
struct Watcher : std::enable_shared_from_this<Watcher> {
    tcp::socket socket{io};
    // Raw bytes from the socket, response head included. There is no HTTP parser here: scan looks
    // for the event text and passes over what surrounds it.
    std::string pending;
    char chunk[4096];
    int game;
    std::map<std::pair<int, int64_t>, Clock::time_point>* sentAt;
    int64_t* delivered;

    void open(int index, const std::string& code, std::function<void()> connected) {
        error_code ec;
        socket.open(tcp::v4(), ec);
        socket.bind(source(index), ec);
        auto self = shared_from_this();
        // Held by shared pointer because asio::buffer does not own the bytes, which must last
        // until the write completes.
        auto request = std::make_shared<std::string>("GET /api/games/" + code + "/events HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        socket.async_connect(tcp::endpoint(asio::ip::make_address_v4("127.0.0.1"), port),
                             [self, request, connected](error_code ec) {
                                 if (ec) Lane::fatal("stream connect", ec.message());
                                 asio::async_write(self->socket, asio::buffer(*request), [self, request, connected](error_code ec, size_t) {
                                     if (ec) Lane::fatal("stream request", ec.message());
                                     // Reading begins before `connected` is told, so events can be
                                     // taken in from the moment the stream counts as open.
                                     self->read();
                                     connected();
                                 });
                             });
    }

    void read() {
        auto self = shared_from_this();
        socket.async_read_some(asio::buffer(chunk), [self](error_code ec, size_t n) {
            // A stream the server closes ends the whole run, since the deliveries could no longer
            // add up. The reads otherwise go on without end, which is why watch has to stop io
            // itself.
            if (ec) Lane::fatal("stream", ec.message());
            self->pending.append(self->chunk, n);
            self->scan();
            self->read();
        });
    }

    // Takes each complete shot event out of `pending` and matches it to the time its shot was
    // sent. An event may be split over several reads: without its closing newline it is left in
    // place for the next call.
    void scan() {
        const std::string mark = "event: shot\ndata: ";
        for (size_t at; (at = pending.find(mark)) != std::string::npos;) {
            size_t end = pending.find('\n', at + mark.size());
            if (end == std::string::npos) return;
            json j = json::parse(pending.substr(at + mark.size(), end - at - mark.size()), nullptr, false);
            // Removed before the checks below, so an event that is skipped cannot be found again
            // by the next turn of the loop.
            pending.erase(0, end + 1);
            if (j.is_discarded() || j.contains("computer")) continue;
            // An event without a shot number becomes -1, which matches no shot that was sent and
            // is passed over.
            auto it = sentAt->find({game, j.value("shot", (int64_t)-1)});
            if (it == sentAt->end()) continue;
            latencies.push_back(msSince(it->second));
            ++*delivered;
        }
        // Reached only when no mark is left in the text, since a half-read event returns above.
        // The last 4096 bytes stay because the mark itself may be split between two reads.
        if (pending.size() > 65536) pending.erase(0, pending.size() - 4096);
    }
};

int watch(int streams, double seconds, double rate) {
    constexpr int PerGame = 6;
    // Whole games only, and at least one: 100 streams asked for become 16 games with 96 streams,
    // and 5 become one game with 6.
    int games = std::max(1, streams / PerGame);
    Players players;
    std::vector<std::unique_ptr<Lane>> lanes;
    for (int i = 0; i < games; ++i) {
        lanes.push_back(std::make_unique<Lane>());
        lanes.back()->conn = std::make_shared<Conn>(i);
        lanes.back()->players = &players;
    }
    // Written by tick as a shot is sent and read by the watchers through a pointer. The key is the
    // game's number and the shot's.
    std::map<std::pair<int, int64_t>, Clock::time_point> sentAt;
    int64_t delivered = 0, expected = 0;
    std::vector<std::shared_ptr<Watcher>> watchers;
    size_t opened = 0;
    Clock::time_point begin, end;
    asio::steady_timer pace(io);
    int64_t due = 0;
    size_t rr = 0;
    std::function<void()> tick = [&] {
        auto now = Clock::now();
        if (now >= end) {
            // A last moment for the events still on their way.
            pace.expires_after(std::chrono::seconds(1));
            // Needed to end the run: each watcher has a read outstanding, so io.run() would not
            // return for lack of work.
            pace.async_wait([&](error_code) { io.stop(); });
            return;
        }
        int64_t target = (int64_t)(std::chrono::duration<double>(now - begin).count() * rate);
        for (; due < target; ++due) {
            Lane* free = nullptr;
            size_t which = 0;
            for (size_t k = 0; k < lanes.size() && !free; ++k) {
                which = (rr + k) % lanes.size();
                if (lanes[which]->ready && !lanes[which]->busy) free = lanes[which].get();
            }
            if (!free) {
                ++late;
                continue;
            }
            // May equal the number of lanes; the remainder taken in the search brings it back to
            // 0.
            rr = which + 1;
            // Keyed by the game's slot and shot; a replaced game starts over, so keep the serial in the key.
            int key = (int)which * 1000 + free->serial;
            if (free->serial != 1) continue;  // its watchers follow the first game only
            // Stamped before firing, for two reasons: the event can reach a watcher before the
            // shot's own answer comes back, and that answer moves free->shot on to the next
            // number.
            sentAt[{key, free->shot}] = Clock::now();
            expected += PerGame;
            // Only the status is counted here. The latencies in this mode come from Watcher::scan.
            free->fire([](int status) { count(status); });
        }
        pace.expires_after(std::chrono::milliseconds(1));
        pace.async_wait([&](error_code) { tick(); });
    };
    makePlayers(players, [&] {
        setupLanes(lanes, 8, [&] {
            std::printf("%d games set up; opening %d streams\n", games, games * PerGame);
            std::fflush(stdout);
            for (int g = 0; g < games; ++g)
                for (int k = 0; k < PerGame; ++k) {
                    auto w = std::make_shared<Watcher>();
                    // Has to match the key tick builds for a lane's first game: lane 3 with serial
                    // 1 is 3001 in both places.
                    w->game = g * 1000 + 1;
                    w->sentAt = &sentAt;
                    w->delivered = &delivered;
                    watchers.push_back(w);
                    w->open((int)watchers.size(), lanes[g]->code, [&] {
                        // Each stream reports once its request is written, and only the last to do
                        // so goes on to start the clock. At that point the server may not have
                        // answered it yet.
                        if (++opened != (size_t)games * PerGame) return;
                        std::printf("%zu streams open\n", opened);
                        std::fflush(stdout);
                        // A moment for the server to take the last ones in.
                        pace.expires_after(std::chrono::seconds(2));
                        pace.async_wait([&](error_code) {
                            begin = Clock::now();
                            end = begin + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
                            tick();
                        });
                    });
                }
        });
    });
    io.run();
    std::printf("streams %zu, deliveries %lld of %lld\n", opened, (long long)delivered, (long long)expected);
    report("shot to watchers", seconds);
    // Succeeds only if each of the six watchers got each shot that was sent, besides no shot being
    // refused or late.
    return refused || late || delivered != expected ? 1 : 0;
}

// Runs the pairs strictly one after another over a single connection. A pair has to be matched
// before the next one asks, so this run never has two of its own first players waiting together.
int playNow(int pairs) {
    auto conn = std::make_shared<Conn>(0);
    std::string tag = std::to_string(getpid() % 1000);
    std::vector<double> seen;  // until the first player's look names the game
    std::function<void(int)> one = [&](int i) {
        if (i == pairs) return;
        auto a = std::make_shared<std::string>(), b = std::make_shared<std::string>();
        std::string name = tag + "-" + std::to_string(i);
        conn->call(http::verb::post, "/api/players", "", "{\"name\":\"A" + name + "\"}", [&, a, b, name, i](int, const std::string& body) {
            *a = credentials(body);
            conn->call(http::verb::post, "/api/players", "", "{\"name\":\"B" + name + "\"}", [&, a, b, i](int, const std::string& body) {
                *b = credentials(body);
                if (a->empty() || b->empty()) Lane::fatal("players", body);
                conn->call(http::verb::post, "/api/play-now", *a, "", [&, a, b, i](int status, const std::string& body) {
                    // 202 means the first player is waiting. Another status would mean there was
                    // nobody left for the second to be paired with, so the run ends.
                    if (status != 202) Lane::fatal("first ask", body);
                    auto asked = Clock::now();
                    conn->call(http::verb::post, "/api/play-now", *b, "", [&, a, asked, i](int status, const std::string& body) {
                        // The second player must be answered with a game at once. A 202 is also a
                        // 2xx but means waiting, so whatever is not 200 is counted as a 500.
                        count(status == 200 ? 200 : 500);
                        latencies.push_back(msSince(asked));
                        std::string code = json::parse(body, nullptr, false).value("code", "");
                        conn->call(http::verb::get, "/api/play-now", *a, "", [&, asked, code, i](int, const std::string& body) {
                            json j = json::parse(body, nullptr, false);
                            // The first player must be told of the same game. A mismatch adds a
                            // refusal on top of the count for the second's ask, so one pair can
                            // show in both figures.
                            if (j.value("state", "") != "paired" || j.value("code", "") != code) count(500);
                            seen.push_back(msSince(asked));
                            one(i + 1);
                        });
                    });
                });
            });
        });
    };
    auto begin = Clock::now();
    one(0);
    io.run();
    // The time covers making the players as well, so the rate printed is of whole pairings and not
    // of Play Now requests alone.
    report("second ask to its game", msSince(begin) / 1000);
    std::sort(seen.begin(), seen.end());
    if (!seen.empty())
        std::printf("until the first knows: p50 %.1f ms, max %.1f ms\n", seen[seen.size() / 2], seen.back());
    return refused ? 1 : 0;
}

// ---- A hostile client, and honest players beside it ----

constexpr int AttackAddresses = 16;
tcp::endpoint attacker(int i) { return tcp::endpoint(asio::ip::make_address_v4(0x7f000101u + (unsigned)(i % AttackAddresses)), 0); }
tcp::endpoint forger(int i) { return tcp::endpoint(asio::ip::make_address_v4(0x7f000301u + (unsigned)(i % AttackAddresses)), 0); }
// Up to 50 addresses, so each of the 20 honest players has one of its own.
tcp::endpoint honest(int i) { return tcp::endpoint(asio::ip::make_address_v4(0x7f000201u + (unsigned)(i % 50)), 0); }

// Shared by the holders and forgers. `open` and `streams` go up and down with the connections, and
// their peaks are kept for the report. The maps count answers by status. `end` must be set before
// the first of them starts, as it is their signal to stop.
struct Attack {
    Clock::time_point end;
    int64_t open = 0, peakOpen = 0, closedUnanswered = 0, streams = 0, peakStreams = 0;
    std::map<int, int64_t> streamAnswers, submitAnswers;
};
Attack attack;

// A connection held for as long as the server lets it; opened again a
// second after the server closes it.
struct Holder : std::enable_shared_from_this<Holder> {
    std::unique_ptr<tcp::socket> socket;
    int index;
    bool stream;
    std::string request, got;
    bool answered = false, counted = false;
    char chunk[4096];

    // Begins afresh with a new socket. It is reached at the start or from later(), when the old
    // socket has no operation pending, so replacing it is sound. Past the end it does nothing,
    // which breaks the chain of reconnections.
    void connect() {
        if (Clock::now() >= attack.end) return;
        socket = std::make_unique<tcp::socket>(io);
        got.clear();
        answered = counted = false;
        error_code ec;
        socket->open(tcp::v4(), ec);
        socket->bind(attacker(index), ec);
        auto self = shared_from_this();
        socket->async_connect(tcp::endpoint(asio::ip::make_address_v4("127.0.0.1"), port), [self](error_code ec) {
            // This goes to later() and not closed(), because the connection was never added to
            // `open` and must not be taken off it.
            if (ec) return self->later();
            attack.peakOpen = std::max(attack.peakOpen, ++attack.open);
            asio::async_write(*self->socket, asio::buffer(self->request), [self](error_code ec, size_t) {
                if (ec) return self->closed();
                self->read();
            });
        });
    }

    void read() {
        auto self = shared_from_this();
        socket->async_read_some(asio::buffer(chunk), [self](error_code ec, size_t n) {
            if (ec) return self->closed();
            if (self->got.size() < 64) self->got.append(self->chunk, n);
            // Twelve bytes are enough for "HTTP/1.1 200", and the status starts at offset 9. The
            // first read may bring fewer, so this waits until they are there, and `answered` makes
            // it count only once per connection.
            if (!self->answered && self->got.size() >= 12) {
                self->answered = true;
                int status = std::atoi(self->got.c_str() + 9);
                attack.streamAnswers[status]++;
                if (status == 200 && self->stream) {
                    // Remembers that this connection was added to `streams`, so closed() takes off
                    // exactly what was put on.
                    self->counted = true;
                    attack.peakStreams = std::max(attack.peakStreams, ++attack.streams);
                }
            }
            self->read();
        });
    }

    // Called once for each connection that opened, on its first write or read error, to undo its
    // share of the running totals before it tries again.
    void closed() {
        --attack.open;
        if (!answered) attack.closedUnanswered++;
        if (counted) --attack.streams;
        later();
    }

    void later() {
        auto self = shared_from_this();
        // The handler holds the timer; otherwise it would be destroyed on return, which cancels
        // the wait.
        auto t = std::make_shared<asio::steady_timer>(io, std::chrono::seconds(1));
        t->async_wait([self, t](error_code) { self->connect(); });
    }
};

// One forged submission after another, each on a fresh connection.
struct Forger : std::enable_shared_from_this<Forger> {
    int index;
    std::string auth, body;
    void go() {
        if (Clock::now() >= attack.end) return;
        auto conn = std::make_shared<Conn>(index);
        // Replaces the default source address, and has to come before call, which binds the socket
        // to it.
        conn->from = forger(index);
        auto self = shared_from_this();
        conn->call(http::verb::post, "/api/records/submit", auth, body, [self, conn](int status, const std::string&) {
            attack.submitAnswers[status]++;
            // An HTTP answer, whatever its status, sends the next one at once, so each forger
            // keeps one submission in flight. Only a failed connection waits, or the loop would
            // spin on a server that closes it straight away.
            if (status != 0) return self->go();
            // Refused at accept: a moment before trying again.
            auto t = std::make_shared<asio::steady_timer>(io, std::chrono::milliseconds(100));
            t->async_wait([self, t](error_code) { self->go(); });
        });
    }
};

// `status` is that of the last submission, 0 both before the first one and when no answer came.
// `ms` is the time of that submission alone, without the waits between tries.
struct Honest {
    std::string auth;
    int tries = 0, status = 0;
    double ms = 0;
};

// Asks for all the players at once, each over its own connection, and calls `then` from the last
// answer. Results are stored by index, so their order does not depend on which answer comes first.
// `out` is filled from later handlers and must outlive them; `count` must be at least 1.
void createPlayers(int count, const char* prefix, std::function<tcp::endpoint(int)> from,
                   std::vector<std::string>& out, std::function<void()> then) {
    auto left = std::make_shared<int>(count);
    out.assign((size_t)count, "");
    for (int i = 0; i < count; ++i) {
        auto conn = std::make_shared<Conn>(i);
        conn->from = from(i);
        std::string name = std::string(prefix) + std::to_string(getpid() % 1000) + "_" + std::to_string(i);
        conn->call(http::verb::post, "/api/players", "", "{\"name\":\"" + name + "\"}",
                   [conn, &out, i, left, then](int, const std::string& body) {
                       out[(size_t)i] = credentials(body);
                       if (out[(size_t)i].empty()) Lane::fatal("player", body);
                       if (--*left == 0) then();
                   });
    }
}

int abuse(int connections, int submissions, double seconds, const std::string& replayPath) {
    std::string replay;
    if (FILE* f = std::fopen(replayPath.c_str(), "rb")) {
        char buf[65536];
        for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) replay.append(buf, n);
        std::fclose(f);
    }
    // A file that could not be opened leaves the string empty and is caught here too. The length
    // also makes the indexing from the end below valid.
    if (replay.size() < 64) Lane::fatal("replay", replayPath);
    // A check value changed: it decodes, and only the verifier finds it out.
    std::string forged = replay;
    // XOR with a value other than zero always changes the byte, whatever it was.
    forged[forged.size() - 2] ^= 0x5a;
    std::vector<std::string> attackers, honestAuth;
    std::vector<std::shared_ptr<Holder>> holders;
    std::vector<std::shared_ptr<Forger>> forgers;
    std::vector<Honest> players(20);
    // Each honest player's own game (a game is its first sender's): the kept
    // one with a volume button let go at a frame of its own, which play never
    // notices, and the check points it would have sent as it was played.
    std::vector<std::string> games;
    std::vector<std::vector<std::string>> points;
    for (size_t i = 0; i < players.size(); ++i) {
        Replay r;
        char why[200];
        if (!decodeReplay(reinterpret_cast<const uint8_t*>(replay.data()), replay.size(), &r, why, sizeof why))
            Lane::fatal("replay", why);
        // The frame is 7 plus the player's index, so player 0 gets 7 and player 19 gets 26. That
        // makes the twenty replays differ from one another.
        ReplayEvent idle{(int32_t)(7 + i), 0, (uint8_t)16};
        // The first event after that frame. Inserting before it puts the new one behind others on
        // the same frame and keeps the list ordered by frame.
        auto at = std::find_if(r.events.begin(), r.events.end(), [&](const ReplayEvent& e) { return e.frame > idle.frame; });
        r.events.insert(at, idle);
        std::vector<uint8_t> bytes = encodeReplay(r);
        games.emplace_back(bytes.begin(), bytes.end());
        // Worked out from the changed replay, so that the check points belong to the game this
        // player will submit and not to the kept one.
        points.push_back(replayWitnessBodies(r));
    }
    std::string code;
    Clock::time_point begin;
    asio::steady_timer stop(io);
    auto startHonest = [&] {
        for (size_t i = 0; i < players.size(); ++i) {
            auto t = std::make_shared<asio::steady_timer>(io);
            // Spreads the players evenly inside the run, none at its very start or end. With 42
            // seconds and 20 players they begin 2 seconds apart, the first at 2 s and the last at
            // 40 s.
            t->expires_after(std::chrono::duration_cast<Clock::duration>(
                std::chrono::duration<double>(seconds * (double)(i + 1) / (double)(players.size() + 1))));
            t->async_wait([&, i, t](error_code) {
                auto conn = std::make_shared<Conn>((int)i);
                conn->from = honest((int)i);
                Honest& h = players[i];
                conn->call(http::verb::post, "/api/daily/start", h.auth, "", [&, conn, i](int status, const std::string& body) {
                    if (status != 200) Lane::fatal("daily start", body);
                    auto submit = std::make_shared<std::function<void()>>();
                    // The check points first, one after another, as the game sends them.
                    auto sendPoint = std::make_shared<std::function<void(size_t)>>();
                    *sendPoint = [&, conn, i, submit, sendPoint](size_t k) {
                        // Sends point k and calls itself with k + 1 from the answer, so the points
                        // arrive in order. Past the last one, or at once if there are none, the
                        // replay is submitted.
                        if (k == points[i].size()) return (*submit)();
                        conn->call(http::verb::post, "/api/daily/progress", players[i].auth, points[i][k],
                                   [&, i, k, sendPoint](int status, const std::string& body) {
                                       // A refused point is reported but does not stop the player:
                                       // the rest and the submission still follow, and the final
                                       // status shows the outcome.
                                       if (status != 200) std::fprintf(stderr, "honest point %zu: %d %s\n", k, status, body.c_str());
                                       (*sendPoint)(k + 1);
                                   });
                    };
                    *submit = [&, conn, i, submit] {
                        Honest& h = players[i];
                        ++h.tries;
                        auto sent = Clock::now();
                        // A new connection for each try, because one that failed or was closed by
                        // the server could not carry the next.
                        auto fresh = std::make_shared<Conn>((int)i);
                        fresh->from = honest((int)i);
                        fresh->call(http::verb::post, "/api/daily/submit", h.auth, games[i],
                                    [&, fresh, i, sent, submit](int status, const std::string& body) {
                                        Honest& h = players[i];
                                        if (status != 201) std::fprintf(stderr, "honest daily: %d %s\n", status, body.c_str());
                                        h.status = status;
                                        h.ms = msSince(sent);
                                        // The game tries again after a busy answer.
                                        if ((status == 503 || status == 429 || status == 0) && h.tries < 10) {
                                            auto t = std::make_shared<asio::steady_timer>(io, std::chrono::seconds(1));
                                            t->async_wait([submit, t](error_code) { (*submit)(); });
                                        }
                                    });
                    };
                    (*sendPoint)(0);
                });
            });
        }
    };
    auto startAttack = [&] {
        begin = Clock::now();
        // Set before a holder or forger is started, since each returns at once when the end has
        // passed.
        attack.end = begin + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
        for (int i = 0; i < connections; ++i) {
            auto h = std::make_shared<Holder>();
            h->index = i;
            h->stream = i % 4 == 0;
            // The stream request ends with a blank line and is complete. The other stops after its
            // Host line, so the server is left waiting for the rest of the headers.
            h->request = h->stream ? "GET /api/games/" + code + "/events HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"
                                   : "GET /api/daily HTTP/1.1\r\nHost: 127.0.0.1\r\n";
            holders.push_back(h);
            h->connect();
        }
        for (int i = 0; i < submissions; ++i) {
            auto f = std::make_shared<Forger>();
            f->index = i;
            bool wrong = i % 4 == 3;
            f->auth = attackers[(size_t)i % attackers.size()];
            // Keeps the real id up to the colon and replaces the secret, so the request names an
            // existing player but does not prove to be from them.
            if (wrong) f->auth = f->auth.substr(0, f->auth.find(':') + 1) + std::string(32, '0');
            f->body = wrong ? std::string(256 * 1024, 'x') : forged;
            forgers.push_back(f);
            f->go();
        }
        startHonest();
        // The honest dailies may still wait for the verifier after the attack.
        stop.expires_at(attack.end + std::chrono::seconds(60));
        stop.async_wait([&](error_code) { io.stop(); });
        auto poll = std::make_shared<std::function<void()>>();
        auto t = std::make_shared<asio::steady_timer>(io);
        *poll = [&, poll, t] {
            bool settled = Clock::now() >= attack.end;
            // Settled means ranked, or refused with an error that is not retried. Status 0, 429
            // and 503 keep the poll going, because a player may not have submitted yet or may be
            // about to try again.
            for (auto& h : players) settled = settled && (h.status == 201 || (h.status >= 400 && h.status != 429 && h.status != 503));
            if (settled) return io.stop();
            t->expires_after(std::chrono::milliseconds(200));
            t->async_wait([poll](error_code) { (*poll)(); });
        };
        (*poll)();
    };
    // The steps are nested because each needs the last: 64 accounts, four from each address, then
    // the honest players, then a game whose code goes into the stream requests. startAttack builds
    // those requests, so it has to come after the code is known.
    createPlayers(64, "X", attacker, attackers, [&] {
        createPlayers((int)players.size(), "H", honest, honestAuth, [&] {
            for (size_t i = 0; i < players.size(); ++i) players[i].auth = honestAuth[i];
            auto conn = std::make_shared<Conn>(0);
            conn->from = attacker(0);
            conn->call(http::verb::post, "/api/games", attackers[0], R"({"players":2,"turns":10,"turnSeconds":86400})",
                       [&, conn](int status, const std::string& body) {
                           if (status != 201) Lane::fatal("create", body);
                           code = json::parse(body, nullptr, false).value("code", "");
                           std::printf("attack: %d connections, %d submissions from %d addresses for %.0f s\n",
                                       connections, submissions, AttackAddresses, seconds);
                           std::fflush(stdout);
                           startAttack();
                       });
        });
    });
    io.run();
    auto line = [](const char* what, const std::map<int, int64_t>& m) {
        std::printf("%s:", what);
        for (auto& [status, n] : m) std::printf(" %d x%lld", status, (long long)n);
        std::printf("\n");
    };
    std::printf("connections: at most %lld open at once, %lld closed unanswered; streams at most %lld\n",
                (long long)attack.peakOpen, (long long)attack.closedUnanswered, (long long)attack.peakStreams);
    line("stream and idle answers (status x count)", attack.streamAnswers);
    line("forged submissions (0: closed at accept)", attack.submitAnswers);
    int verified = 0, tries = 0;
    double worst = 0;
    for (auto& h : players) {
        verified += h.status == 201;
        tries += h.tries;
        // Only ranked submissions count towards the slowest answer, so a quick refusal or a failed
        // connection does not enter into it.
        if (h.status == 201) worst = std::max(worst, h.ms);
    }
    std::map<int, int64_t> last;
    for (auto& h : players) last[h.status]++;
    std::printf("honest dailies: %d of %zu verified and ranked (%d submissions), slowest answer %.0f ms\n", verified,
                players.size(), tries, worst);
    line("honest dailies' last answers", last);
    // The result rests on the honest players alone: one left unranked makes it 1, while the
    // figures for the hostile side are only printed.
    return verified == (int)players.size() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    // Four modes share the check: playnow needs only a port and a count, the others at least one
    // value more. abuse needs two beyond that, which is checked where it is chosen.
    if (argc < 5 && !(argc == 4 && std::string(argv[1]) == "playnow")) {
        std::fprintf(stderr, "usage: troka-load shots PORT GAMES SECONDS [RATE]\n"
                             "       troka-load watch PORT STREAMS SECONDS RATE\n"
                             "       troka-load playnow PORT PAIRS\n"
                             "       troka-load abuse PORT CONNECTIONS SUBMISSIONS SECONDS REPLAY\n");
        return 2;
    }
    rlimit files;
    if (getrlimit(RLIMIT_NOFILE, &files) == 0) {
        // Raises the soft limit on open files to the hard one, which needs no privilege. Each
        // connection takes a descriptor, and the usual soft limit is too low for thousands of
        // streams.
        files.rlim_cur = files.rlim_max;
        setrlimit(RLIMIT_NOFILE, &files);
    }
    std::string mode = argv[1];
    port = (unsigned short)std::atoi(argv[2]);
    int n = std::atoi(argv[3]);
    if (mode == "playnow") return playNow(n);
    double seconds = std::atof(argv[4]);
    // Left out, the rate is 0, which shots takes as the closed loop.
    double rate = argc > 5 ? std::atof(argv[5]) : 0;
    if (mode == "shots") return shots(n, seconds, rate);
    if (mode == "watch") return watch(n, seconds, rate);
    // The arguments are in a different order here: the fourth is the number of submissions and the
    // seconds come fifth, so both are read again and the two values above go unused.
    if (mode == "abuse" && argc > 6) return abuse(n, std::atoi(argv[4]), std::atof(argv[5]), argv[6]);
    return 2;
}
