#include "server/net.h"

#include <libpq-fe.h>
#include <sys/random.h>
#include <sys/resource.h>

#include <boost/asio.hpp>
#include <boost/beast.hpp>
#include <cstdio>
#include <cstdlib>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <unordered_map>
#include <thread>

#include "server/games.h"

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using error_code = boost::system::error_code;

// Built with -fno-exceptions: what Boost would throw ends the process, and
// our own code never gets there (every call takes an error_code).
namespace boost {
void throw_exception(const std::exception& e) {
    std::fprintf(stderr, "troka-server: %s\n", e.what());
    std::abort();
}
void throw_exception(const std::exception& e, const boost::source_location&) { throw_exception(e); }
}  // namespace boost

namespace {

constexpr int ClockTickMs = 200;
constexpr int StreamPingSeconds = 15;
constexpr size_t StreamQueueCap = 1 << 20;  // a reader this far behind is dropped
// Requests waiting for the database thread: beyond this the server is behind
// by seconds and says so rather than queueing without limit.
constexpr size_t DbQueueCap = 2048;
// Answers held for one COMMIT: more would only add to their wait.
constexpr size_t GroupCap = 512;

struct Stream;
struct Server;

// Where a client comes from, as the limits count it: an IPv4 address, or an
// IPv6 /64 (one subscriber's network hands out a whole /64).
std::string addressKey(const asio::ip::address& a) {
    if (a.is_v6() && a.to_v6().is_v4_mapped()) return asio::ip::make_address_v4(asio::ip::v4_mapped, a.to_v6()).to_string();
    if (a.is_v4()) return a.to_string();
    auto bytes = a.to_v6().to_bytes();
    for (size_t i = 8; i < bytes.size(); ++i) bytes[i] = 0;
    return asio::ip::address_v6(bytes).to_string() + "/64";
}

// What each address holds; it outlives the io_context, whose handlers may
// still own a Held when it goes.
struct Holdings {
    std::unordered_map<std::string, int> connectionsFrom, streamsFrom;
    int connectionCount = 0, streamCount = 0;
};

// One held thing (a connection, a stream) counted against its address until
// the last owner lets go.
struct Held {
    std::unordered_map<std::string, int>& counts;
    int& total;
    std::string key;
    Held(std::unordered_map<std::string, int>& c, int& t, std::string k) : counts(c), total(t), key(std::move(k)) {
        ++counts[key];
        ++total;
    }
    ~Held() {
        --total;
        auto it = counts.find(key);
        if (--it->second == 0) counts.erase(it);
    }
};

struct Server {
    App& app;
    asio::io_context& io;
    NetLimits limits;
    asio::thread_pool workers{VerifyWorkers};
    Holdings& holdings;
    Server(App& a, asio::io_context& i, const NetLimits& l, Holdings& h) : app(a), io(i), limits(l), holdings(h) {}
    // Open streams by game.
    std::map<int64_t, std::set<std::shared_ptr<Stream>>> streams;
    // Reads the game's new events on the database thread, then hands them to
    // its streams here.
    void publish(int64_t gameId);
    void deliver(int64_t gameId, const std::vector<StoredEvent>& events);

    // Submissions waiting for or in the verifier, whose they are and from where.
    static constexpr int VerifyWorkers = 2;
    struct VerifyJob {
        std::string address;
        std::function<void()> start, evict;
    };
    std::deque<VerifyJob> verifyWaiting;
    int verifying = 0, verifyRunning = 0;
    std::set<int64_t> verifyingPlayers;
    std::map<std::string, int> verifyFrom;

    // Connections over their address's cap, held unread for a while rather
    // than closed at accept: a client that opens again the moment it is
    // closed would otherwise cost an accept and a close each time, thousands
    // a second, all on this thread. Bounded in all and by address; past
    // either bound, or with no hold, they are closed at accept.
    static constexpr size_t ParkedCap = 16384, ParkedPerAddress = 1024;
    struct Parked {
        std::chrono::steady_clock::time_point until;
        std::string key;
        tcp::socket socket;
    };
    std::deque<Parked> parked;  // oldest first: every hold is as long
    std::unordered_map<std::string, size_t> parkedFrom;

    bool park(tcp::socket& socket, const std::string& key) {
        if (limits.overCapHoldSeconds <= 0 || parked.size() >= ParkedCap) return false;
        size_t& mine = parkedFrom[key];
        if (mine >= ParkedPerAddress) return false;
        ++mine;
        parked.push_back({std::chrono::steady_clock::now() + std::chrono::seconds(limits.overCapHoldSeconds), key,
                          std::move(socket)});
        return true;
    }

    void closeParked() {
        auto now = std::chrono::steady_clock::now();
        while (!parked.empty() && parked.front().until <= now) {
            error_code ec;
            parked.front().socket.close(ec);
            auto it = parkedFrom.find(parked.front().key);
            if (--it->second == 0) parkedFrom.erase(it);
            parked.pop_front();
        }
    }

    void verifyDone(const std::string& address, int64_t player) {
        --verifying;
        verifyingPlayers.erase(player);
        if (--verifyFrom[address] <= 0) verifyFrom.erase(address);
    }

    // Addresses take turns: the next job is the oldest of the address served
    // longest ago, so one sending many waits behind itself, not others.
    std::map<std::string, int64_t> verifyServed;
    int64_t verifyTurn = 0;

    void pumpVerify() {
        while (verifyRunning < VerifyWorkers && !verifyWaiting.empty()) {
            auto next = verifyWaiting.begin();
            int64_t turn = INT64_MAX;
            for (auto it = verifyWaiting.begin(); it != verifyWaiting.end(); ++it) {
                auto served = verifyServed.find(it->address);
                int64_t at = served == verifyServed.end() ? 0 : served->second;
                if (at < turn) next = it, turn = at;
            }
            VerifyJob job = std::move(*next);
            verifyWaiting.erase(next);
            verifyServed[job.address] = ++verifyTurn;
            // Only the addresses still waiting need remembering.
            if (verifyServed.size() > 4 * (size_t)limits.verifyQueue)
                for (auto it = verifyServed.begin(); it != verifyServed.end();)
                    it = verifyFrom.count(it->first) ? std::next(it) : verifyServed.erase(it);
            ++verifyRunning;
            job.start();
        }
    }

    // A full queue still takes an address holding less of it than another:
    // that one's newest waiting job gives up its place. A few busy addresses
    // cannot keep everyone else's submissions out.
    std::deque<VerifyJob>::iterator roomFor(const std::string& address) {
        auto mine = verifyFrom.find(address);
        int have = mine == verifyFrom.end() ? 0 : mine->second;
        auto most = verifyWaiting.end();
        int mostHeld = have + 1;
        for (auto it = verifyWaiting.begin(); it != verifyWaiting.end(); ++it)
            if (verifyFrom[it->address] > mostHeld) most = it, mostHeld = verifyFrom[it->address];
        return most;
    }

    bool makeRoomFor(const std::string& address) {
        auto most = roomFor(address);
        if (most == verifyWaiting.end()) return false;
        for (auto it = verifyWaiting.end(); it != verifyWaiting.begin();)
            if ((--it)->address == most->address) {
                auto evict = std::move(it->evict);
                verifyWaiting.erase(it);
                evict();
                return true;
            }
        return false;
    }
    std::optional<asio::ip::address> proxy;


    // Every query runs on the database thread, so the network thread never
    // waits for SQLite or PostgreSQL. The thread takes what is queued as one
    // group: every write a savepoint inside the group's transaction, then one
    // COMMIT (one sync) for all; the answers (reads that saw the group
    // included) go back to the network thread only once it is committed.
    // What arrives meanwhile makes the next group. App is the database
    // thread's alone while it runs.
    struct Job {
        bool write = false;
        bool request = false;  // a client's: counts against the cap
        std::function<Reply()> work;  // on the database thread
        std::function<void(Reply)> done;  // on the network thread, once committed
    };
    std::mutex lock;
    std::condition_variable wake;
    std::deque<Job> jobs;
    size_t requests = 0;  // clients' jobs in `jobs`
    bool idle = false;  // the thread waits for `wake`: busy, it looks again before it commits
    bool stopping = false;
    std::thread thread;
    std::set<int64_t> moved;  // database thread: games with events to tell once committed
    bool clockQueued = false;  // network thread

    // False: the queue is full, answer busy() at once rather than pile up.
    bool submit(Job job) {
        bool sleeping;
        {
            std::lock_guard<std::mutex> g(lock);
            if (job.request && requests >= DbQueueCap) return false;
            requests += job.request;
            jobs.push_back(std::move(job));
            sleeping = idle;
        }
        if (sleeping) wake.notify_one();
        return true;
    }

    void start() {
        app.published = [this](int64_t game, int64_t) { moved.insert(game); };
        thread = std::thread([this] { runJobs(); });
    }

    void stop() {
        {
            std::lock_guard<std::mutex> g(lock);
            stopping = true;
        }
        wake.notify_one();
        thread.join();
    }

    void runJobs() {
        std::vector<Job> batch;
        for (;;) {
            {
                std::unique_lock<std::mutex> g(lock);
                idle = true;
                wake.wait(g, [this] { return stopping || !jobs.empty(); });
                idle = false;
                if (stopping) return;
            }
            struct Answer {
                std::function<void(Reply)> done;
                Reply reply;
                std::shared_ptr<Late> late;
            };
            std::vector<Answer> answers;
            // Until the queue is empty, or the group is big enough to be worth its sync.
            while (answers.size() < GroupCap) {
                batch.clear();
                {
                    std::lock_guard<std::mutex> g(lock);
                    if (jobs.empty()) break;
                    for (Job& j : jobs) batch.push_back(std::move(j));
                    jobs.clear();
                    requests = 0;
                }
                for (Job& j : batch) {
                    auto late = std::make_shared<Late>();
                    app.db.late = late;
                    Reply r = exec(j.write, j.work);
                    app.db.late = nullptr;
                    // Gone here, while `done` still holds what it holds: a
                    // session ends on the network thread, never on this one.
                    j.work = nullptr;
                    if (j.done) answers.push_back({std::move(j.done), std::move(r), std::move(late)});
                }
            }
            bool ok = true;
            if (app.db.grouped) {
                ok = dbGroupCommit(app.db);
                if (!ok) {
                    dbGroupRollback(app.db);
                    dropBoards(app);
                }
            }
            // Games moved outside the group count too; telling a game with
            // nothing new costs a read and sends nothing.
            std::set<int64_t> games = std::move(moved);
            moved.clear();
            // A write that waited for a later round trip and found its game
            // moved answers what its request said it would then.
            for (Answer& a : answers)
                if (a.late->status && a.reply.status < 400) {
                    a.reply = Reply{};
                    a.reply.status = a.late->status;
                    a.reply.body = a.late->body;
                }
            asio::post(io, [this, ok, answers = std::move(answers), games = std::move(games)]() mutable {
                for (auto& a : answers) a.done(ok ? std::move(a.reply) : unavailable());
                answers.clear();
                for (int64_t game : games) publish(game);
            });
        }
    }

    Reply exec(bool write, const std::function<Reply()>& work) {
        Db& db = app.db;
        if (write && !db.grouped && !dbGroupBegin(db)) return unavailable();
        if (!db.grouped) return work();
        if (!dbBegin(db)) return unavailable();
        Reply r = work();
        // An error answer keeps nothing of what it did.
        bool keep = r.status < 400;
        if (keep && !dbCommit(db)) {
            keep = false;
            r = unavailable();
        }
        if (!keep) dbRollback(db);
        return r;
    }

    static Reply unavailable() { return refuse(503, "storage unavailable"); }

    static Reply busy() {
        Reply r = refuse(503, "busy, try again shortly");
        r.headers.push_back({"Retry-After", "1"});
        return r;
    }
};

struct Stream : std::enable_shared_from_this<Stream> {
    Server& server;
    tcp::socket socket;
    int64_t gameId;
    int64_t sent;  // the last event number written
    std::deque<std::string> queue;
    size_t queued = 0;
    bool writing = false, closed = false;
    asio::steady_timer ping, lifetime;
    char sink[64];
    std::shared_ptr<Held> connection, counted;

    Stream(Server& s, tcp::socket&& sock, int64_t game, int64_t after)
        : server(s), socket(std::move(sock)), gameId(game), sent(after), ping(s.io), lifetime(s.io) {}

    void start() {
        // The header as Beast writes it; the events follow as the stream's body.
        http::response_header<> head;
        head.version(11);
        head.result(http::status::ok);
        head.set(http::field::content_type, "text/event-stream");
        head.set(http::field::cache_control, "no-cache");
        head.set(http::field::connection, "keep-alive");
        head.set("X-Accel-Buffering", "no");
        std::ostringstream text;
        text << head;
        push(text.str() + "retry: 2000\n\n");
        server.publish(gameId);
        schedulePing();
        // A stream is not a tenancy: past its time it ends, and the client's
        // reconnect (Last-Event-ID) picks up where it stopped.
        std::weak_ptr<Stream> weak = shared_from_this();
        lifetime.expires_after(std::chrono::seconds(server.limits.streamLifetimeSeconds));
        lifetime.async_wait([weak](error_code ec) {
            if (auto self = weak.lock(); self && !ec) self->close();
        });
        // Nothing is expected from the client: a read ending means it left.
        auto self = shared_from_this();
        socket.async_read_some(asio::buffer(sink), [self](error_code, size_t) { self->close(); });
    }

    void add(const StoredEvent& e) {
        if (e.n <= sent) return;
        sent = e.n;
        push("id: " + std::to_string(e.n) + "\nevent: " + e.type + "\ndata: " + e.body + "\n\n");
    }

    void push(std::string text) {
        if (closed) return;
        queued += text.size();
        if (queued > StreamQueueCap) return close();
        queue.push_back(std::move(text));
        write();
    }

    void write() {
        if (writing || queue.empty() || closed) return;
        writing = true;
        auto self = shared_from_this();
        asio::async_write(socket, asio::buffer(queue.front()), [self](error_code ec, size_t) {
            self->writing = false;
            self->queued -= self->queue.front().size();
            self->queue.pop_front();
            if (ec) return self->close();
            self->write();
        });
    }

    void schedulePing() {
        auto self = shared_from_this();
        ping.expires_after(std::chrono::seconds(StreamPingSeconds));
        ping.async_wait([self](error_code ec) {
            if (ec || self->closed) return;
            self->push(": ping\n\n");
            self->schedulePing();
        });
    }

    void close() {
        if (closed) return;
        closed = true;
        ping.cancel();
        lifetime.cancel();
        error_code ec;
        socket.shutdown(tcp::socket::shutdown_both, ec);
        socket.close(ec);
        auto it = server.streams.find(gameId);
        if (it != server.streams.end()) {
            it->second.erase(shared_from_this());
            if (it->second.empty()) server.streams.erase(it);
        }
    }
};

void Server::publish(int64_t gameId) {
    auto it = streams.find(gameId);
    if (it == streams.end()) return;
    int64_t from = INT64_MAX;
    for (auto& s : it->second) from = std::min(from, s->sent);
    auto events = std::make_shared<std::vector<StoredEvent>>();
    Job job;
    job.work = [this, gameId, from, events] {
        *events = eventsAfter(app, gameId, from);
        return Reply{};
    };
    // Not sent unless committed: a read inside a group sees its writes.
    job.done = [this, gameId, events](Reply r) {
        if (r.status == 200) deliver(gameId, *events);
    };
    submit(std::move(job));
}

void Server::deliver(int64_t gameId, const std::vector<StoredEvent>& events) {
    auto it = streams.find(gameId);
    if (it == streams.end()) return;
    // Copied: a stream that fails while written to leaves the set.
    auto subscribers = it->second;
    for (auto& s : subscribers)
        for (auto& e : events) s->add(e);
}

struct Session : std::enable_shared_from_this<Session> {
    Server& server;
    tcp::socket socket;
    // Idle and slow clients are cut off (beast's tcp_stream would need exceptions).
    asio::steady_timer deadline;
    beast::flat_buffer buffer;
    std::optional<http::request_parser<http::string_body>> parser;
    std::string peer;  // as the limits count it
    bool fromProxy = false, head = false;
    bool bodyUnread = false;  // refused on its header: what follows is dropped, not kept
    char sink[4096];
    size_t dropped = 0;
    std::shared_ptr<Held> connection;

    Session(Server& s, tcp::socket&& sock, std::string key, bool proxied)
        : server(s), socket(std::move(sock)), deadline(s.io), peer(std::move(key)), fromProxy(proxied) {}

    void read() {
        parser.emplace();
        parser->header_limit(8 * 1024);
        // The header's length is checked against this as it is read; the
        // endpoint's own limit follows once the target is known.
        parser->body_limit(ReplayBodyLimit);
        expireAfter(30);
        auto self = shared_from_this();
        http::async_read_header(socket, buffer, *parser, [self](error_code ec, size_t) { self->onHeader(ec); });
    }

    // Behind the proxy the client is the last hop it added.
    void takeForwarded() {
        if (!fromProxy) return;
        std::string hops(parser->get()["X-Forwarded-For"]);
        std::string last = hops.substr(hops.rfind(',') == std::string::npos ? 0 : hops.rfind(',') + 1);
        while (!last.empty() && last.front() == ' ') last.erase(0, 1);
        while (!last.empty() && last.back() == ' ') last.pop_back();
        error_code ec;
        auto a = asio::ip::make_address(last, ec);
        if (!ec) peer = addressKey(a);
    }

    static Reply refusal(int status, const std::string& reason, int retryAfter = 0) {
        Reply r = refuse(status, reason);
        if (retryAfter) r.headers.push_back({"Retry-After", std::to_string(retryAfter)});
        return r;
    }

    bool verifyQueueFull() const { return server.verifying >= server.limits.verifyQueue; }
    bool verifyRefuses() { return verifyQueueFull() && server.roomFor(peer) == server.verifyWaiting.end(); }

    void onHeader(error_code ec) {
        bodyUnread = true;
        if (ec == http::error::end_of_stream || ec == asio::error::eof || ec == asio::error::operation_aborted ||
            ec == asio::error::connection_reset || ec == asio::error::bad_descriptor)
            return closeNow();
        if (ec == http::error::body_limit) return fail(413, "the body is too large");
        if (ec) return fail(400, "not an HTTP request");
        auto& req = parser->get();
        takeForwarded();
        head = req.method() == http::verb::head;
        size_t limit = bodyLimit(std::string(req.method_string()), std::string(req.target()));
        if (parser->content_length() && *parser->content_length() > limit) return fail(413, "the body is too large");
        if (limit <= BodyLimit) {
            parser->body_limit(limit);
            return readBody();
        }
        // A large body is read only for a player whose secret checks out,
        // and only while the verifier has room for it.
        if (verifyRefuses()) return send(refusal(503, "the verifier is busy", 5), true);
        auto self = shared_from_this();
        std::string authorization(req[http::field::authorization]);
        App& app = server.app;
        Server::Job job{false, true,
                        [&app, authorization] {
                            Reply r;  // 200: the secret checks out
                            std::string why;
                            if (int status = checkSecret(app, authorization, why)) r = refusal(status, why);
                            return r;
                        },
                        [self](Reply r) {
                            if (r.status >= 400) return self->send(std::move(r), true);
                            self->parser->body_limit(ReplayBodyLimit);
                            self->readBody();
                        }};
        if (!server.submit(std::move(job))) send(Server::busy(), true);
    }

    void readBody() {
        bodyUnread = false;
        auto self = shared_from_this();
        http::async_read(socket, buffer, *parser, [self](error_code ec, size_t) { self->onBody(ec); });
    }

    void expireAfter(int seconds) {
        deadline.expires_after(std::chrono::seconds(seconds));
        std::weak_ptr<Session> weak = shared_from_this();
        deadline.async_wait([weak](error_code ec) {
            if (auto self = weak.lock(); self && !ec) self->closeNow();
        });
    }

    void onBody(error_code ec) {
        deadline.cancel();
        if (ec == http::error::body_limit) return fail(413, "the body is too large");
        if (ec) return closeNow();
        auto& req = parser->get();
        Request r;
        r.method = std::string(req.method_string());
        r.target = std::string(req.target());
        r.body = std::move(req.body());
        r.authorization = std::string(req[http::field::authorization]);
        r.lastEventId = std::string(req["Last-Event-ID"]);
        r.peer = peer;
        parser->get().body().clear();
        bool write = r.method != "GET" && r.method != "HEAD";
        App& app = server.app;
        run(write, [&app, r = std::move(r)] { return route(app, r); });
    }

    // The work on the database thread; the answer once its group committed.
    void run(bool write, std::function<Reply()> work) {
        auto self = shared_from_this();
        Server::Job job{write, true, std::move(work), [self](Reply reply) { self->finish(std::move(reply)); }};
        if (!server.submit(std::move(job))) send(Server::busy());
    }

    void finish(Reply reply) {
        if (reply.stream && head) {
            Reply headers;
            headers.type = "text/event-stream";
            return send(std::move(headers));
        }
        if (reply.stream) {
            auto found = server.holdings.streamsFrom.find(peer);
            if (found != server.holdings.streamsFrom.end() && found->second >= server.limits.streamsPerAddress)
                return send(refusal(429, "too many event streams from this address", 5));
            if (server.holdings.streamCount >= server.limits.streams) return send(refusal(503, "too many event streams", 5));
            deadline.cancel();
            auto stream = std::make_shared<Stream>(server, std::move(socket), reply.gameId, reply.after);
            stream->connection = connection;
            stream->counted = std::make_shared<Held>(server.holdings.streamsFrom, server.holdings.streamCount, peer);
            server.streams[reply.gameId].insert(stream);
            stream->start();
            return;
        }
        if (reply.verify) return verify(std::move(reply));
        send(std::move(reply));
    }

    // One submission per player at a time and a bounded queue: past it the
    // client hears at once, rather than its body and socket waiting here.
    void verify(Reply reply) {
        if (server.verifyingPlayers.count(reply.player)) return send(refusal(429, "one submission at a time", 2));
        if (verifyQueueFull() && !server.makeRoomFor(peer)) return send(refusal(503, "the verifier is busy", 5));
        server.verifyingPlayers.insert(reply.player);
        ++server.verifying;
        ++server.verifyFrom[peer];
        deadline.cancel();
        auto self = shared_from_this();
        auto job = std::make_shared<Reply>(std::move(reply));
        Server::VerifyJob queued;
        queued.address = peer;
        queued.start = [self, job] { self->startVerify(job); };
        queued.evict = [self, job] {
            self->server.verifyDone(self->peer, job->player);
            self->send(refusal(503, "the verifier is busy", 5));
        };
        server.verifyWaiting.push_back(std::move(queued));
        server.pumpVerify();
    }

    void startVerify(const std::shared_ptr<Reply>& job) {
        auto self = shared_from_this();
        VerifyConfig config = server.app.verifier;
        int fd = socket.native_handle();
        asio::post(server.workers, [self, config, job, fd] {
            // A client that has gone is not worth a verifier.
            char probe;
            bool gone = recv(fd, &probe, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
            VerifyResult v;
            if (!gone) v = verifyReplay(config, job->replay);
            v.replay = std::move(job->replay);
            asio::post(self->server.io, [self, job, gone, v = std::move(v)]() mutable {
                --self->server.verifyRunning;
                self->server.verifyDone(self->peer, job->player);
                self->server.pumpVerify();
                if (gone) return self->closeNow();
                auto result = std::make_shared<VerifyResult>(std::move(v));
                self->run(true, [self, job, result] { return job->finish(self->server.app, *result); });
            });
        });
    }

    void fail(int status, const std::string& reason) { send(refuse(status, reason), true); }

    // Refusals wait a moment before they go: the client that only sends what
    // is refused (no secret, over a limit, malformed) then gets few through
    // a second, and an honest one loses nothing it would not wait for anyway.
    static bool heldBack(int status) {
        return status == 400 || status == 401 || status == 413 || status == 429 || status == 503;
    }
    void send(Reply reply, bool close = false) {
        if (heldBack(reply.status) && server.limits.refusalHoldMs > 0) {
            // The deadline's timer: closing the session drops the answer with it.
            deadline.expires_after(std::chrono::milliseconds(server.limits.refusalHoldMs));
            auto self = shared_from_this();
            auto held = std::make_shared<Reply>(std::move(reply));
            deadline.async_wait([self, held, close](error_code ec) {
                if (!ec) self->answerNow(std::move(*held), close);
            });
            return;
        }
        answerNow(std::move(reply), close);
    }

    void answerNow(Reply reply, bool close) {
        bool keep = !close && parser && parser->is_header_done() && parser->get().keep_alive();
        http::file_body::value_type file;
        if (!reply.file.empty()) {
            error_code ec;
            file.open(reply.file.c_str(), beast::file_mode::scan, ec);
            if (ec) reply = refusal(404, "not found");
        }
        auto fill = [&](auto& res) {
            res.result((unsigned)reply.status);
            res.version(11);
            res.set(http::field::content_type, reply.type);
            for (auto& [name, value] : reply.headers) res.set(name, value);
            res.keep_alive(keep);
        };
        if (head) {
            // The GET's headers, its length, no body.
            auto res = std::make_shared<http::response<http::empty_body>>();
            fill(*res);
            res->content_length(reply.file.empty() ? reply.body.size() : file.size());
            return write(res, keep);
        }
        if (!reply.file.empty()) {
            // Streamed from disk: a large file costs a buffer, not its size.
            auto res = std::make_shared<http::response<http::file_body>>();
            fill(*res);
            res->body() = std::move(file);
            res->prepare_payload();
            return write(res, keep);
        }
        auto res = std::make_shared<http::response<http::string_body>>();
        fill(*res);
        res->body() = std::move(reply.body);
        res->prepare_payload();
        write(res, keep);
    }

    template <typename Response>
    void write(const std::shared_ptr<Response>& res, bool keep) {
        auto self = shared_from_this();
        expireAfter(30);
        http::async_write(socket, *res, [self, res, keep](error_code ec, size_t) {
            self->deadline.cancel();
            if (!ec && !keep && self->bodyUnread) return self->linger();
            if (ec || !keep) return self->closeNow();
            self->read();
        });
    }

    // Closing on a body still coming would reset the connection and could
    // lose the answer before the client reads it: say we are done, then drop
    // what arrives (up to 64 KB, two seconds) until the client closes.
    void linger() {
        error_code ec;
        socket.shutdown(tcp::socket::shutdown_send, ec);
        expireAfter(2);
        drain();
    }

    void drain() {
        auto self = shared_from_this();
        socket.async_read_some(asio::buffer(sink), [self](error_code ec, size_t n) {
            self->dropped += n;
            if (ec || self->dropped > 64 * 1024) return self->closeNow();
            self->drain();
        });
    }

    void closeNow() {
        error_code ec;
        deadline.cancel();
        socket.shutdown(tcp::socket::shutdown_both, ec);
        socket.close(ec);
    }
};

void accept(Server& server, tcp::acceptor& acceptor, asio::steady_timer& pause) {
    // One network thread: no strands needed.
    acceptor.async_accept(server.io, [&server, &acceptor, &pause](error_code ec, tcp::socket socket) {
        if (ec == asio::error::operation_aborted) return;
        if (!ec) {
            auto remote = socket.remote_endpoint(ec);
            if (ec) return accept(server, acceptor, pause);
            bool proxied = server.proxy && remote.address() == *server.proxy;
            std::string key = addressKey(remote.address());
            // The proxy's connections are its clients': the proxy limits those.
            auto from = server.holdings.connectionsFrom.find(key);
            if (!proxied && from != server.holdings.connectionsFrom.end() && from->second >= server.limits.connectionsPerAddress) {
                if (!server.park(socket, key)) socket.close(ec);
                return accept(server, acceptor, pause);
            }
            // Answers go out in small writes; Nagle would hold them back.
            socket.set_option(tcp::no_delay(true), ec);
            auto session = std::make_shared<Session>(server, std::move(socket), key, proxied);
            session->connection = std::make_shared<Held>(server.holdings.connectionsFrom, server.holdings.connectionCount, key);
            session->read();
            return accept(server, acceptor, pause);
        }
        // Out of descriptors, say: try again shortly rather than spin.
        pause.expires_after(std::chrono::milliseconds(100));
        pause.async_wait([&server, &acceptor, &pause](error_code e) {
            if (!e) accept(server, acceptor, pause);
        });
    });
}

void tick(Server& server, asio::steady_timer& timer) {
    timer.expires_after(std::chrono::milliseconds(ClockTickMs));
    timer.async_wait([&server, &timer](error_code ec) {
        if (ec) return;
        server.closeParked();
        // One at a time: a slow database never piles ticks up.
        if (!server.clockQueued) {
            server.clockQueued = true;
            Server::Job job;
            job.work = [&server] {
                runClocks(server.app);
                return Reply{};
            };
            job.done = [&server](Reply) { server.clockQueued = false; };
            server.submit(std::move(job));
        }
        tick(server, timer);
    });
}

// Other servers on the same PostgreSQL say which game moved; the events
// themselves are read from the table, so a missed notice costs nothing once
// the listener is back.
struct Listener {
    Server& server;
    std::string url;
    PGconn* conn = nullptr;
    std::unique_ptr<asio::posix::stream_descriptor> socket;
    asio::steady_timer retry;

    Listener(Server& s, std::string u) : server(s), url(std::move(u)), retry(s.io) {}

    // Connecting waits for PostgreSQL: on the database thread, like every wait for it.
    void connect() {
        auto ok = std::make_shared<bool>(false);
        Server::Job job;
        job.work = [this, ok] {
            conn = PQconnectdb(url.c_str());
            PGresult* res = PQstatus(conn) == CONNECTION_OK ? PQexec(conn, "LISTEN troka_events") : nullptr;
            *ok = res && PQresultStatus(res) == PGRES_COMMAND_OK;
            if (res) PQclear(res);
            return Reply{};
        };
        job.done = [this, ok](Reply) { connected(*ok); };
        server.submit(std::move(job));
    }

    void connected(bool ok) {
        if (!ok) return later();
        socket = std::make_unique<asio::posix::stream_descriptor>(server.io, ::dup(PQsocket(conn)));
        // What happened while no one listened.
        dropAllBoards();
        // Collected first: a stream too far behind leaves the map while told.
        std::vector<int64_t> games;
        for (auto& [game, set] : server.streams) games.push_back(game);
        for (int64_t game : games) server.publish(game);
        wait();
    }

    // The boards are the database thread's.
    void dropAllBoards() {
        Server::Job job;
        job.work = [this] {
            dropBoards(server.app);
            return Reply{};
        };
        server.submit(std::move(job));
    }

    void later() {
        if (conn) PQfinish(conn);
        conn = nullptr;
        if (socket) {
            error_code ec;
            socket->close(ec);
        }
        retry.expires_after(std::chrono::seconds(1));
        retry.async_wait([this](error_code ec) {
            if (!ec) connect();
        });
    }

    void wait() {
        socket->async_wait(asio::posix::stream_descriptor::wait_read, [this](error_code ec) {
            if (ec || !PQconsumeInput(conn)) return later();
            std::set<int64_t> moved;
            bool boards = false;
            while (PGnotify* n = PQnotifies(conn)) {
                if (std::strcmp(n->extra, BoardsChanged) == 0) boards = true;
                else moved.insert(std::strtoll(n->extra, nullptr, 10));
                PQfreemem(n);
            }
            if (boards) dropAllBoards();
            for (int64_t game : moved) server.publish(game);
            wait();
        });
    }
};

// Games on the LAN ask "troka?" by broadcast on our port; we say which port
// serves HTTP. The answer is never longer than the question, so the socket
// cannot be used to amplify anything.
struct LanAnswer {
    asio::ip::udp::socket socket;
    asio::ip::udp::endpoint from;
    char question[512];
    std::string answer;

    LanAnswer(asio::io_context& io, int port) : socket(io) {
        uint8_t raw[8] = {};
        if (getrandom(raw, sizeof raw, GRND_NONBLOCK) != (ssize_t)sizeof raw)
            for (auto& b : raw) b = (uint8_t)std::rand();
        char id[17];
        for (int i = 0; i < 8; ++i) std::snprintf(id + 2 * i, 3, "%02x", raw[i]);
        // The id lets a game tell one server heard on two addresses.
        answer = "{\"troka\":1,\"port\":" + std::to_string(port) + ",\"id\":\"" + id + "\"}";
    }

    bool open(const asio::ip::address& address, int port, error_code& ec) {
        asio::ip::udp::endpoint at(address, (unsigned short)port);
        socket.open(at.protocol(), ec);
        if (!ec) socket.bind(at, ec);
        if (ec) return false;
        receive();
        return true;
    }

    void receive() {
        socket.async_receive_from(asio::buffer(question), from, [this](error_code ec, size_t n) {
            if (ec == asio::error::operation_aborted) return;
            if (!ec && n >= answer.size() && std::memcmp(question, "troka?", 6) == 0)
                socket.send_to(asio::buffer(answer), from, 0, ec);
            receive();
        });
    }
};

}  // namespace

bool serve(App& app, const std::string& listen, const NetLimits& limits, std::string& error) {
    size_t colon = listen.rfind(':');
    if (colon == std::string::npos) {
        error = "--listen takes ADDRESS:PORT";
        return false;
    }
    error_code ec;
    auto address = asio::ip::make_address(listen.substr(0, colon), ec);
    int port = std::atoi(listen.substr(colon + 1).c_str());
    if (ec || port <= 0 || port > 65535) {
        error = "--listen takes ADDRESS:PORT";
        return false;
    }
    // Every event stream holds a descriptor: as many as we are allowed.
    rlimit files;
    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        setrlimit(RLIMIT_NOFILE, &files);
    }
    Holdings holdings;
    asio::io_context io(1);
    Server server{app, io, limits, holdings};
    if (!limits.trustProxy.empty()) {
        auto proxy = asio::ip::make_address(limits.trustProxy, ec);
        if (ec) {
            error = "--trust-proxy takes an address";
            return false;
        }
        server.proxy = proxy;
    }
    tcp::acceptor acceptor(io);
    tcp::endpoint endpoint(address, (unsigned short)port);
    acceptor.open(endpoint.protocol(), ec);
    if (!ec) acceptor.set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec) acceptor.bind(endpoint, ec);
    if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) {
        error = "cannot listen on " + listen + ": " + ec.message();
        return false;
    }
    LanAnswer lan(io, port);
    if (!lan.open(address, port, ec))
        std::fprintf(stderr, "troka-server: no LAN answers (UDP %s: %s)\n", listen.c_str(), ec.message().c_str());
    server.start();
    asio::steady_timer acceptPause(io);
    accept(server, acceptor, acceptPause);
    asio::steady_timer clock(io);
    tick(server, clock);
    std::unique_ptr<Listener> listener;
    if (app.db.backend == Backend::Postgres) {
        listener = std::make_unique<Listener>(server, app.db.url);
        listener->connect();
    }
    asio::signal_set signals(io, SIGINT, SIGTERM);
    signals.async_wait([&io](error_code, int) { io.stop(); });
    std::printf("troka-server: listening on %s\n", listen.c_str());
    std::fflush(stdout);
    io.run();
    server.stop();
    server.workers.join();
    return true;
}
