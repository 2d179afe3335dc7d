// Multi-Player with friends: the game rebuilt from a server's history, and two
// players (each with a home of their own) playing against a real troka-server.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "app/startup.h"
#include "client.h"
#include "common.h"
#include "core/checkvalue.h"
#include "core/rules.h"
#include "engine/gamestate.h"
#include "engine/replay.h"
#include "harness.h"
#include "online/games.h"
#include "online/state.h"
#include "platform/buttons.h"
#include "platform/platform.h"
#include "ui/pages.h"

namespace {

// A game's history as the server writes it, played by the core: two joins,
// the start, then shots at the given places.
struct MadeGame {
    json body;
    std::vector<RulesState> after;  // the state after each shot
};

MadeGame makeGame(uint64_t seed, int players, int turns, const std::vector<std::pair<int, int>>& shots) {
    MadeGame g;
    json history = json::array();
    int n = 0;
    for (int seat = 1; seat <= players; ++seat)
        history.push_back(json{{"n", ++n}, {"type", "join"}, {"seat", seat}, {"name", "P" + std::to_string(seat)}});
    RulesState s = newGame(startUpState().board, seed, players, turns);
    history.push_back(json{{"n", ++n}, {"type", "start"}, {"seed", seed}, {"players", players}, {"turns", turns},
                           {"first", s.currentPlayer}, {"turnSeconds", 30}, {"check", stateCheckValue(s)}});
    for (auto [side, position] : shots) {
        int seat = s.currentPlayer;
        int64_t shot = s.stats.shotsFired;
        s = playTurn(s, (ShooterSide)side, position).after;
        g.after.push_back(s);
        history.push_back(json{{"n", ++n}, {"type", "shot"}, {"seat", seat}, {"side", side}, {"position", position},
                               {"shot", shot}, {"check", stateCheckValue(s)}, {"reached", true}, {"scoreChange", 0}});
    }
    json seats = json::array();
    for (int seat = 1; seat <= players; ++seat)
        seats.push_back(json{{"seat", seat}, {"name", "P" + std::to_string(seat)}, {"computer", false}});
    g.body = json{{"code", "ABCDEF"}, {"players", players}, {"turns", turns}, {"turnSeconds", 30},
                  {"status", "running"}, {"seats", seats}, {"events", n}, {"history", history}};
    return g;
}

const std::vector<std::pair<int, int>> FiveShots = {{0, 3}, {1, 7}, {2, 1}, {3, 10}, {0, 5}};

bool sameState(const RulesState& a, const RulesState& b) { return stateCheckValue(a) == stateCheckValue(b); }

TEST(OnlineGameRebuild, PutsTheBoardAtTheEventAsked) {
    MadeGame g = makeGame(12345, 2, 20, FiveShots);
    GameInfo info;
    ASSERT_TRUE(parseGameInfo(g.body.dump(), &info));
    EXPECT_EQ(info.names[2], "P2");
    EXPECT_EQ(info.current, 0);
    // The seat to play, which My Games shows; a seat no game has is not one.
    for (auto [sent, read] : {std::pair{2, 2}, std::pair{7, 0}}) {
        json body = g.body;
        body["current"] = sent;
        GameInfo said;
        ASSERT_TRUE(parseGameInfo(body.dump(), &said));
        EXPECT_EQ(said.current, read) << sent;
    }
    // Events 1..3 are the joins and the start; shot k is event 3 + k.
    struct Case {
        int64_t upTo;
        int shotsOnBoard;
    } cases[] = {{0, 0}, {3, 0}, {4, 1}, {6, 3}, {8, 5}, {100, 5}};
    for (const Case& c : cases) {
        OnlineRebuild r;
        ASSERT_TRUE(rebuildOnlineGame(info, c.upTo, &r)) << c.upTo << ": " << r.fault;
        EXPECT_TRUE(r.started);
        EXPECT_EQ(r.state.stats.shotsFired, c.shotsOnBoard) << c.upTo;
        RulesState want = c.shotsOnBoard ? g.after[c.shotsOnBoard - 1] : newGame(startUpState().board, 12345, 2, 20);
        EXPECT_TRUE(sameState(r.state, want)) << c.upTo;
    }
    // The shots played before the player looked are the review's too, from the
    // states they were fired from.
    OnlineRebuild r;
    gameShots.clear();
    ASSERT_TRUE(rebuildOnlineGame(info, 100, &r));
    ASSERT_EQ(gameShots.size(), 5u);
    for (int k = 1; k < 5; ++k) EXPECT_TRUE(sameState(gameShots[k].before, g.after[k - 1])) << k;
    gameShots.clear();
}

TEST(OnlineGameRebuild, AHistoryThatDoesNotFitIsNotBelieved) {
    struct Case {
        const char* what;
        void (*spoil)(json& history);
    } cases[] = {
        {"a check value off by one", [](json& h) { h[5]["check"] = h[5]["check"].get<uint32_t>() + 1; }},
        {"a shot number skipped", [](json& h) { h[5]["shot"] = 5; }},
        {"another seat's shot", [](json& h) { h[5]["seat"] = 3 - h[5]["seat"].get<int>(); }},
        {"a start dealt from another seed", [](json& h) { h[2]["seed"] = 54321; }},
    };
    for (const Case& c : cases) {
        MadeGame g = makeGame(777, 2, 20, FiveShots);
        c.spoil(g.body["history"]);
        GameInfo info;
        ASSERT_TRUE(parseGameInfo(g.body.dump(), &info)) << c.what;
        OnlineRebuild r;
        EXPECT_FALSE(rebuildOnlineGame(info, 1000, &r)) << c.what;
        EXPECT_FALSE(r.fault.empty()) << c.what;
    }
}

TEST(OnlineGameRebuild, AnAnswerThatIsNotAGameIsRefused) {
    MadeGame g = makeGame(1, 2, 10, FiveShots);
    json noHistory = g.body;
    noHistory.erase("history");
    json textSeat = g.body;
    textSeat["seats"][0]["seat"] = "1";
    json sideOff = g.body;
    sideOff["history"][4]["side"] = 7;
    json backwards = g.body;
    backwards["history"][4]["n"] = 2;
    for (const std::string& text : {std::string("<html>gateway</html>"), std::string("[]"), std::string("{\"code\":1}"),
                                     noHistory.dump(), textSeat.dump(), sideOff.dump(), backwards.dump()}) {
        GameInfo info;
        EXPECT_FALSE(parseGameInfo(text, &info)) << text.substr(0, 80);
    }
}

// ---- Against a real server ----

// Who the next run is: each player has a home of their own (data/ with its
// online.cfg); the game starts up once and becomes one or the other.
struct Home {
    std::string dir;
    std::string name;
    Account account;
};
std::vector<Home> homes;
int actor = 0;
std::string gameCode;
bool startedUp = false;

void become(int who) {
    actor = who;
    ASSERT_EQ(chdir(homes[who].dir.c_str()), 0);
    startOnline(serverUrl.c_str(), nullptr);
}

template <void (*Body)()>
void entry() {
    if (!startedUp) startUp();
    startedUp = true;
    become(actor);
    Body();
    harness::finish();
}

void createBody() { onlineCreateAction(); }
void joinBody() { onlineJoinAction(); }
void openBody() { playOnlineGame(gameCode); }
void myGamesBody() { onlineMyGamesAction(); }

// The network answers in its own time; a frame gives it a moment.
void breathe() { usleep(500); }

// Leaves a game through its pause page: START, then down to "Quit to Menu" and A.
struct Leaving {
    uint64_t from = 0;
    bool chose = false;
    void start(uint64_t frame) {
        if (!from) from = frame;
    }
    void step(uint64_t frame) {
        if (!from || chose) return;
        if (frame == from + 1) harness::tap(BtnStart);
        bool paused = menus.page == PausePage && platform::screenInput.screen &&
                      std::string(platform::screenInput.screen) == "menu page";
        if (!paused || frame % 3 != 0) return;
        if (menus.item != 3) {
            harness::tap(BtnDown);
        } else {
            harness::tap(BtnA);
            chose = true;
        }
    }
};

// The Join page: the code entered with the d-pad (UP turns the letter from
// A, RIGHT moves on with the same letter, A confirms), then the game opens
// and Bob leaves it at once.
void joinScript(uint64_t frame, const std::string& screen) {
    static size_t letter = 0;
    static char shown = 'A';
    static Leaving leaving;
    if (frame < 3) letter = 0, shown = 'A', leaving = Leaving{};
    if (screen == "online play") leaving.start(frame);
    leaving.step(frame);
    if (frame < 30 || frame % 3 != 0 || leaving.from) return;
    if (letter < gameCode.size()) {
        if (shown != gameCode[letter]) {
            harness::tap(BtnUp);
            shown = shown == 'Z' ? 'A' : (char)(shown + 1);
        } else if (++letter < gameCode.size()) {
            harness::tap(BtnRight);
        }
    } else if (letter == gameCode.size()) {
        harness::tap(BtnA);
        ++letter;
    }
}

class OnlineGames : public ::testing::Test {
protected:
    ServerProcess server;

    void SetUp() override {
        server.db = freshDatabase(false);
        ASSERT_TRUE(server.start());
        serverUrl = "http://127.0.0.1:" + std::to_string(server.port);
        homes.clear();
        startedUp = false;
        for (const char* name : {"Ann", "Bob"}) {
            Home h;
            h.dir = harness::makeWorkDir();
            h.name = name;
            h.account = newPlayer(server.port, name);
            startOnline(serverUrl.c_str(), nullptr);
            keepOnlineAccount(h.account.id, name, h.account.secret);
            homes.push_back(h);
        }
        // Cleo has no name on the server: she may only watch.
        Home cleo;
        cleo.dir = harness::makeWorkDir();
        cleo.name = "Cleo";
        homes.push_back(cleo);
    }
    void TearDown() override {
        harness::cleanUp();
        server.stop();
    }

    json game() { return call(server.port, "GET", "/api/games/" + gameCode).js(); }
    int homeOfSeat(int seat) {
        json g = game();
        for (const json& s : g["seats"])
            if (s["seat"] == seat)
                for (int i = 0; i < (int)homes.size(); ++i)
                    if (homes[i].name == s["name"]) return i;
        return -1;
    }

    // One visit of the player whose turn it is: the game opens, the shots
    // since their last visit are played, they fire once from a place a few
    // steps on, and leave once the server has taken it (or watch the results).
    void visit(int who, int steps, bool throughMyGames = false) {
        become(who);
        bool fired = false, sent = false;
        int stepsLeft = steps;
        Leaving leaving;
        harness::RunEnd end = harness::run(
            [&](uint64_t frame) {
                breathe();
                const OnlineGameReport& r = lastOnlineGame();
                if (gs.rules.turnsLeft <= 0 && gs.endCode == Running && !r.sending) return;
                if (platform::screenInput.screen && std::string(platform::screenInput.screen) == "results panel") {
                    if (frame % 10 == 0) harness::tap(BtnA);
                    return;
                }
                leaving.step(frame);
                if (throughMyGames && platform::screenInput.screen &&
                    std::string(platform::screenInput.screen) == "my games" && frame % 30 == 0)
                    harness::tap(BtnA);
                if (!fired && r.yourTurn && frame % 4 == 0) {
                    if (stepsLeft-- > 0)
                        harness::tap(BtnRight);
                    else
                        harness::tap(BtnA), fired = true;
                }
                sent = sent || r.sending;
                if (sent && !r.sending && !r.watching && gs.shooter.ready && gs.endCode == Running) leaving.start(frame);
            },
            30000, throughMyGames ? entry<myGamesBody> : entry<openBody>);
        ASSERT_EQ(end, harness::Finished) << homes[who].name;
        EXPECT_EQ(lastOnlineGame().code, gameCode);
    }
};

TEST_F(OnlineGames, TwoPlayersCreateJoinAndPlayToTheSameResults) {
    // Ann makes a game of four turns through the Create page, then leaves its
    // waiting page; the code is what the server says her game is.
    actor = 0;
    gameCode.clear();
    harness::RunEnd end = harness::run(
        [&](uint64_t frame) {
            breathe();
            std::string screen = platform::screenInput.screen ? platform::screenInput.screen : "";
            if (screen == "create game" && frame % 3 == 0) {
                static int taps = 0;
                if (frame < 10) taps = 0;
                // DOWN to Turn Limit, LEFT from 20 to 4, DOWN twice to Create!, A.
                int t = taps++;
                if (t == 0) harness::tap(BtnDown);
                else if (t <= 16) harness::tap(BtnLeft);
                else if (t <= 18) harness::tap(BtnDown);
                else if (t == 19) harness::tap(BtnA);
            } else if (screen == "waiting for players") {
                if (gameCode.empty()) harness::tap(BtnB);
                gameCode = lastOnlineGame().code;
            } else if (screen != "create game" && frame % 20 == 0) {
                // The join code's page.
                harness::tap(BtnA);
            }
        },
        20000, entry<createBody>);
    ASSERT_EQ(end, harness::Finished);
    ASSERT_EQ(gameCode.size(), 8u);
    json g = game();
    EXPECT_EQ(g["status"], "waiting");
    EXPECT_EQ(g["turns"], 4);
    EXPECT_EQ(g["turnSeconds"], onlineTurnSeconds(0));

    // Bob types the code on the Join page; his seat is the last, so the game starts.
    actor = 1;
    end = harness::run(
        [&](uint64_t frame) {
            breathe();
            std::string screen = platform::screenInput.screen ? platform::screenInput.screen : "";
            joinScript(frame, screen);
        },
        20000, entry<joinBody>);
    ASSERT_EQ(end, harness::Finished);
    ASSERT_EQ(game()["status"], "running");
    EXPECT_EQ(lastOnlineGame().seat, 2);

    // A code nobody made: the server's reason, on its dialog.
    std::string made = gameCode;
    gameCode = made == "ZZZZZZ" ? "YYYYYY" : "ZZZZZZ";
    end = harness::run(
        [&](uint64_t frame) {
            breathe();
            std::string screen = platform::screenInput.screen ? platform::screenInput.screen : "";
            if (lastOnlineGame().code == gameCode && !lastOnlineGame().lines.empty()) {
                if (frame % 10 == 0) harness::tap(BtnA);
                return;
            }
            joinScript(frame, screen);
        },
        20000, entry<joinBody>);
    ASSERT_EQ(end, harness::Finished);
    ASSERT_EQ(lastOnlineGame().lines.size(), 1u);
    EXPECT_EQ(lastOnlineGame().lines[0], "no such game");
    gameCode = made;

    // Turn by turn, whoever is to play visits the game, the first time
    // through My Games, where it is the first row.
    for (int round = 0; round < 30 && game()["status"] == "running"; ++round) {
        int who = homeOfSeat(game()["current"].get<int>());
        ASSERT_GE(who, 0);
        visit(who, round % 5, round == 0);
    }
    g = game();
    ASSERT_EQ(g["status"], "ended");
    json endEvent = g["history"].back();
    ASSERT_EQ(endEvent["type"], "end");
    std::vector<int32_t> serverScores = endEvent["scores"].get<std::vector<int32_t>>();

    // The one who played last saw the results; the other sees them on the next visit.
    int last = actor;
    EXPECT_TRUE(lastOnlineGame().ended);
    EXPECT_EQ(std::vector<int32_t>(lastOnlineGame().scores + 1, lastOnlineGame().scores + 3), serverScores);
    visit(1 - last, 0);
    const OnlineGameReport& other = lastOnlineGame();
    EXPECT_TRUE(other.ended);
    EXPECT_EQ(std::vector<int32_t>(other.scores + 1, other.scores + 3), serverScores);
    EXPECT_TRUE(other.endSeen);
    EXPECT_EQ(other.endScores, serverScores);
    for (const std::string& line : other.lines) ADD_FAILURE() << "unexpected line: " << line;

    // Anyone with the code watches the same game to the same end.
    visit(2, 0);
    EXPECT_EQ(lastOnlineGame().seat, 0);
    EXPECT_TRUE(lastOnlineGame().ended);
    EXPECT_EQ(std::vector<int32_t>(lastOnlineGame().scores + 1, lastOnlineGame().scores + 3), serverScores);
}

bool saw(const std::string& part) {
    for (const std::string& line : lastOnlineGame().lines)
        if (line.find(part) != std::string::npos) return true;
    return false;
}

// Two players' game made through the API, with the given turn clock.
std::string apiGame(int port, const Account& a, const Account& b, int turns, int turnSeconds) {
    Response made = call(port, "POST", "/api/games", json{{"players", 2}, {"turns", turns}, {"turnSeconds", turnSeconds}}.dump(),
                         a.auth());
    EXPECT_EQ(made.status, 201) << made.body;
    std::string code = made.js().value("code", "");
    EXPECT_EQ(call(port, "POST", "/api/games/" + code + "/join", "", b.auth()).status, 200);
    return code;
}

TEST_F(OnlineGames, ATurnWhoseTimeRunsOutIsPlayedByTheComputerOnTheBoard) {
    gameCode = apiGame(server.port, homes[0].account, homes[1].account, 6, 2);
    // Ann watches and never fires; the server's clock plays for whoever is to play.
    actor = 0;
    Leaving leaving;
    harness::RunEnd end = harness::run(
        [&](uint64_t frame) {
            breathe();
            if (saw("timed out: the computer played") && !lastOnlineGame().watching && gs.shooter.ready)
                leaving.start(frame);
            leaving.step(frame);
        },
        40000, entry<openBody>);
    ASSERT_EQ(end, harness::Finished);
    EXPECT_GE(gs.rules.stats.shotsFired, 1);
    EXPECT_FALSE(saw("differs"));
    json g = game();
    bool timeout = false;
    for (const json& e : g["history"]) timeout = timeout || e["type"] == "timeout";
    EXPECT_TRUE(timeout);
}

TEST_F(OnlineGames, AServerGoneMidGameIsSaidAndCaughtUpWith) {
    gameCode = apiGame(server.port, homes[0].account, homes[1].account, 10, 600);
    // Bob to play, so that Ann's board waits on the server.
    json g = game();
    if (homeOfSeat(g["current"].get<int>()) == 0) {
        Response shot = call(server.port, "POST", "/api/games/" + gameCode + "/shots",
                             json{{"shot", g["shot"]}, {"side", 0}, {"position", 5}}.dump(), homes[0].account.auth());
        ASSERT_EQ(shot.status, 200) << shot.body;
    }
    actor = 0;
    enum { Opening, Gone, Back, Played } stage = Opening;
    int64_t bobsShot = 0;
    Leaving leaving;
    harness::RunEnd end = harness::run(
        [&](uint64_t frame) {
            breathe();
            const OnlineGameReport& r = lastOnlineGame();
            if (stage == Opening && frame > 60 && !r.watching && gs.shooter.ready) {
                server.kill9();
                stage = Gone;
            } else if (stage == Gone && saw("The server at " + serverUrl + " does not answer")) {
                ASSERT_TRUE(server.start());
                json now = game();
                Response shot = call(server.port, "POST", "/api/games/" + gameCode + "/shots",
                                     json{{"shot", now["shot"]}, {"side", 1}, {"position", 4}}.dump(),
                                     homes[1].account.auth());
                ASSERT_EQ(shot.status, 200) << shot.body;
                bobsShot = shot.js()["events"].get<int64_t>();
                stage = Back;
            } else if (stage == Back && r.lastShown >= bobsShot && r.yourTurn) {
                // Caught up, and the game goes on: Ann's own shot is taken.
                harness::tap(BtnA);
                stage = Played;
            } else if (stage == Played && !r.sending && !r.watching && gs.shooter.ready) {
                leaving.start(frame);
            }
            leaving.step(frame);
        },
        40000, entry<openBody>);
    ASSERT_EQ(end, harness::Finished);
    EXPECT_EQ(stage, Played);
    json after = game();
    EXPECT_EQ(after["shot"], gs.rules.stats.shotsFired);
    EXPECT_FALSE(saw("differs"));
}

// ---- A peer that does not answer as the protocol says ----

// Answers every request with what `answer` gives for its method and path
// (the whole HTTP response); an event stream's answer is kept open.
struct FixturePeer {
    int listener = -1;
    int port = 0;
    std::atomic<bool> stopping{false};
    std::thread thread;
    std::function<std::string(const std::string& method, const std::string& path)> answer;
    std::vector<int> held;

    void start() {
        listener = socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listener, (sockaddr*)&a, sizeof a);
        socklen_t len = sizeof a;
        getsockname(listener, (sockaddr*)&a, &len);
        port = ntohs(a.sin_port);
        listen(listener, 16);
        thread = std::thread([this] { serve(); });
    }
    void serve() {
        while (!stopping) {
            timeval tv{0, 50000};
            fd_set set;
            FD_ZERO(&set);
            FD_SET(listener, &set);
            if (select(listener + 1, &set, nullptr, nullptr, &tv) <= 0) continue;
            int fd = accept(listener, nullptr, nullptr);
            if (fd < 0) continue;
            std::string request;
            char buffer[4096];
            size_t bodyStart = std::string::npos;
            while (bodyStart == std::string::npos) {
                ssize_t n = read(fd, buffer, sizeof buffer);
                if (n <= 0) break;
                request.append(buffer, n);
                bodyStart = request.find("\r\n\r\n");
            }
            size_t length = 0;
            size_t at = request.find("Content-Length: ");
            if (at == std::string::npos) at = request.find("content-length: ");
            if (at != std::string::npos) length = std::stoul(request.substr(at + 16));
            while (bodyStart != std::string::npos && request.size() < bodyStart + 4 + length) {
                ssize_t n = read(fd, buffer, sizeof buffer);
                if (n <= 0) break;
                request.append(buffer, n);
            }
            std::string method = request.substr(0, request.find(' '));
            size_t p = request.find(' ') + 1;
            std::string path = request.substr(p, request.find(' ', p) - p);
            std::string out = answer(method, path);
            if (write(fd, out.data(), out.size()) < 0) {}
            if (out.find("text/event-stream") != std::string::npos)
                held.push_back(fd);
            else
                close(fd);
        }
    }
    ~FixturePeer() {
        stopping = true;
        if (thread.joinable()) thread.join();
        for (int fd : held) close(fd);
        if (listener >= 0) close(listener);
    }
};

std::string httpAnswer(int status, const std::string& body, const char* type = "application/json") {
    return "HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Type: " + type + "\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

std::string eventStream(const std::string& events) {
    return "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nCache-Control: no-cache\r\n\r\n" + events;
}

TEST(OnlineGameFaults, EachIsOneLineAndTheGameGoesOn) {
    // A game of two where Ann (the peer's player) is to play first.
    MadeGame made = makeGame(4242, 2, 10, {});
    int first = made.body["history"][2]["first"].get<int>();
    made.body["seats"][first - 1]["name"] = "Ann";
    made.body["history"][first - 1]["name"] = "Ann";
    RulesState start = newGame(startUpState().board, 4242, 2, 10);
    RulesState wrong = playTurn(start, Top, 3).after;
    json badShot{{"n", 4}, {"type", "shot"}, {"seat", first}, {"side", 0}, {"position", 3}, {"shot", 0},
                 {"check", stateCheckValue(wrong) + 1}, {"reached", true}, {"scoreChange", 0}};

    struct Case {
        const char* what;
        std::string game;    // GET's answer
        std::string events;  // the stream's events
        std::string shots;   // a shot's answer; empty: Ann does not fire
        const char* line;    // the line it shows; null: none, the game waits on
        bool plays;          // the board opens (and is left from the pause page)
        int posts;           // shots sent
    } cases[] = {
        {"refuses a shot", httpAnswer(200, made.body.dump()), "",
         httpAnswer(409, json{{"error", "that shot was played already"}}.dump()),
         "The server refused the shot: that shot was played already", true, 1},
        {"answers garbage", httpAnswer(200, "<html>Bad gateway</html>", "text/html"), "", "",
         "The server's answer was not understood", false, 0},
        {"differs in a check value", httpAnswer(200, made.body.dump()),
         "id: 4\nevent: shot\ndata: " + badShot.dump() + "\n\n", "",
         "The server's game differs from this one at shot 1", true, 0},
        // Taken, but its event is slow to come: sent once, not again and again.
        {"takes a shot and says no more", httpAnswer(200, made.body.dump()), "", httpAnswer(200, "{}"), nullptr, true,
         1},
    };
    harness::makeWorkDir();
    bool started = false;
    for (const Case& c : cases) {
        FixturePeer peer;
        std::atomic<int> posts{0};
        peer.answer = [&c, &posts](const std::string& method, const std::string& path) {
            if (path.find("/events") != std::string::npos) return eventStream(c.events);
            if (method == "POST") {
                ++posts;
                return c.shots;
            }
            return c.game;
        };
        peer.start();
        serverUrl = "http://127.0.0.1:" + std::to_string(peer.port);
        gameCode = "ABCDEF";
        Leaving leaving;
        uint64_t fired = 0;
        uint32_t board = 0;
        auto script = [&](uint64_t frame) {
            breathe();
            std::string screen = platform::screenInput.screen ? platform::screenInput.screen : "";
            const OnlineGameReport& r = lastOnlineGame();
            if (!c.plays) {
                // The line waits on its dialog for A.
                if (saw(c.line) && frame % 10 == 0) harness::tap(BtnA);
                return;
            }
            if (!c.shots.empty() && !fired && r.yourTurn && frame > 40) {
                harness::tap(BtnA);
                fired = frame;
            }
            if (!c.line && fired && frame == fired + 300 && r.sending) leaving.start(frame);
            if (c.line && saw(c.line) && !r.watching && !r.sending && !r.reloading && gs.shooter.ready && !leaving.from) {
                leaving.start(frame);
                board = stateCheckValue(gs.rules);
            }
            leaving.step(frame);
        };
        struct Entry {
            static void body() {
                startOnline(serverUrl.c_str(), nullptr);
                keepOnlineAccount(7, "Ann", "5ec2e7");
                playOnlineGame(gameCode);
                harness::finish();
            }
            static void first() {
                startUp();
                body();
            }
        };
        harness::RunEnd end = harness::run(script, 20000, started ? Entry::body : Entry::first);
        started = true;
        EXPECT_EQ(end, harness::Finished) << c.what;
        if (c.line)
            EXPECT_TRUE(saw(c.line)) << c.what;
        else
            EXPECT_TRUE(lastOnlineGame().lines.empty()) << c.what;
        EXPECT_EQ(posts, c.posts) << c.what;
        if (c.plays && c.line) {
            // Whatever the server claimed, the board is the one its history bears out.
            EXPECT_EQ(board, stateCheckValue(start)) << c.what;
        }
    }
    harness::cleanUp();
}

}  // namespace
