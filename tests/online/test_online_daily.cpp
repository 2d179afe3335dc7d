// The daily and the record boards from the real game, headless, against a real
// troka-server whose verifier is the real game: each player in a folder of
// its own, worked with the buttons from the Online page.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <filesystem>
#include <string>
#include <thread>

#include "app/replayfile.h"
#include "app/startup.h"
#include "client.h"
#include "common.h"
#include "engine/gamestate.h"
#include "harness.h"
#include "modes/review.h"
#include "online/daily.h"
#include "online/state.h"
#include "platform/net.h"
#include "platform/platform.h"
#include "ui/draw.h"
#include "ui/menuloop.h"
#include "ui/pages.h"
#include "ui/screens.h"

namespace fs = std::filesystem;

namespace {

// Who the next run plays as.
Account player;
std::string playerName;

// A start of the game for one player whose name is theirs already.
void playerEntry() {
    onlineServerOption = serverUrl.c_str();
    startOnline(onlineServerOption, nullptr);
    if (!onlineSignedIn()) keepOnlineAccount(player.id, playerName, player.secret);
    startUp();
    runMenuLoop();
    quitProgram();
}

// From the main page: "Online" (UP wraps to it), then its "Daily".
void openDaily() {
    harness::tap(BtnUp);
    harness::tap(BtnA);
    harness::tap(BtnA);
}

// What a page showed in the last run is not what the next one shows.
void freshViews() {
    dailyView = DailyView{};
    boardView = BoardView{};
}

bool pendingKept() { return fs::exists(pendingDailyPath()); }
// A game is being played (or watched): the recorder's frame hook is in.
bool inPlay() { return platform::frameHook != nullptr; }
// The server works in real time while frames cost nothing here.
void letTheServerWork() { usleep(2000); }

class OnlineDaily : public testing::Test {
protected:
    ServerProcess server;
    void SetUp() override {
        server.db = freshDatabase(false);
        // Frames cost nothing here: a game goes far faster than 30 a second.
        server.extra = {"--rate-address", "0", "--rate-player", "0", "--daily-pace", "1000"};
        ASSERT_TRUE(server.start());
        serverUrl = "http://127.0.0.1:" + std::to_string(server.port);
    }
    void TearDown() override { harness::cleanUp(); }

    void becomePlayer(const std::string& name) {
        freshViews();
        harness::makeWorkDir();
        Response r = call(server.port, "POST", "/api/players", json{{"name", name}}.dump());
        ASSERT_EQ(r.status, 201) << r.body;
        json j = r.js();
        player.id = j["id"].get<int64_t>();
        player.secret = j["secret"].get<std::string>();
        playerName = name;
    }
    json dailyBoard() { return call(server.port, "GET", "/api/daily/board").js(); }
};

// From the main page: Online, "Daily", then "Play" once the page knows the day. The
// game is fired at now and then until its minute runs out (the clock moves
// when told), the results are passed with L, and what follows is for after.
struct DailyRun {
    int phase = 0;
    uint64_t at = 0;
    // Quit from the pause page at this frame of play instead of playing out.
    uint64_t quitAfter = 0;
    void (*inGame)(uint64_t frame) = nullptr;
    bool played = false;
    // Whether the game was held from the review while it was played.
    bool reviewWasHeld = false;

    // True once the game is over and the Daily page is back and quiet.
    bool step(uint64_t frame) {
        switch (phase) {
            case 0:
                openDaily();
                phase = 1;
                break;
            case 1:
                letTheServerWork();
                if (!dailyView.asking && !dailyView.date.empty()) {
                    harness::tap(BtnA);  // "Play"
                    phase = 2;
                }
                break;
            case 2:
                letTheServerWork();
                if (inPlay()) {
                    at = frame;
                    phase = 3;
                }
                break;
            case 3:
                if (!inPlay()) {
                    played = true;
                    phase = 5;
                    break;
                }
                reviewWasHeld = reviewHeld;
                if (inGame) inGame(frame - at);
                if (quitAfter && frame - at == quitAfter) {
                    harness::tap(BtnStart);
                    phase = 4;
                    break;
                }
                if ((frame - at) % 30 == 0) platform::tickTimers();
                // Only a ready shooter: a press queued behind a shot fires as it lands.
                if ((frame - at) % 40 == 0 && gs.shooter.ready) harness::tap((frame - at) % 120 ? BtnA : BtnRight);
                break;
            case 4:
                // The pause page, then its "Quit to Menu".
                if (menus.page == PausePage) {
                    for (int i = 0; i < 3; ++i) harness::tap(BtnDown);
                    harness::tap(BtnA);
                    phase = 3;
                    quitAfter = 0;
                }
                break;
            case 5:
                // The results wait for a button; the Daily page comes back behind them.
                letTheServerWork();
                if (menus.page != OnlinePage) {
                    if (frame % 20 == 0) harness::tap(BtnL);
                } else if (!dailyView.asking) {
                    return true;
                }
                break;
        }
        return false;
    }
};

// The ranked game: H, then the pause page four items down and back to the
// game. Played back with "Show Hint" in its place, the same buttons would
// take a hint.
bool hintShown = false;
int pauseItems = 0;
void noHintsInRankedGame(uint64_t f) {
    if (f == 50) harness::tap(BtnHint);
    if (f > 50 && f < 80) hintShown = hintShown || gs.hint.shown || gs.hintsUsed > 0;
    if (f == 80) harness::tap(BtnStart);
    if (f > 80 && !pauseItems && menus.page == PausePage) {
        pauseItems = menus.pages[PausePage].lastIndex + 1;
        for (int i = 0; i < 4; ++i) harness::tap(BtnDown);
        harness::tap(BtnA);
    }
    if (pauseItems && !hintShown) hintShown = gs.hint.shown || gs.hintsUsed > 0;
}

TEST_F(OnlineDaily, PlayedThroughThePagesItIsRankedAndClosedToOthersForTheDay) {
    becomePlayer("Ada");
    DailyRun daily;
    daily.inGame = noHintsInRankedGame;
    // Then "Play" again: a practice game, left early, which is not sent.
    DailyRun practice;
    practice.phase = 1;
    practice.quitAfter = 60;
    std::string line, practiceLine;
    int64_t rank = 0, of = 0, score = -1;
    harness::RunEnd end = harness::run(
        [&](uint64_t frame) {
            if (line.empty()) {
                if (!daily.step(frame)) return;
                line = dailyView.line;
                rank = dailyView.rank;
                of = dailyView.of;
                score = dailyView.score;
                return;
            }
            if (!practice.step(frame)) return;
            practiceLine = dailyView.line;
            harness::finish();
        },
        30000, playerEntry);
    ASSERT_EQ(end, harness::Finished) << "phase " << daily.phase << "/" << practice.phase << ": " << dailyView.line;
    EXPECT_EQ(line, "ranked 1st of 1");
    EXPECT_FALSE(hintShown);
    EXPECT_EQ(pauseItems, 4);  // no "Show Hint"
    EXPECT_EQ(practiceLine, "practice");
    // The ranked game's results offer no review before it is sent; practice's do.
    EXPECT_TRUE(daily.reviewWasHeld);
    EXPECT_FALSE(practice.reviewWasHeld);
    EXPECT_FALSE(reviewHeld);
    EXPECT_EQ(rank, 1);
    EXPECT_EQ(of, 1);
    EXPECT_TRUE(dailyView.played);
    EXPECT_FALSE(pendingKept());
    json board = dailyBoard();
    ASSERT_EQ(board["entries"].size(), 1u) << board.dump();
    EXPECT_EQ(board["entries"][0]["name"], "Ada");
    EXPECT_EQ(board["entries"][0]["score"].get<int64_t>(), score);
    harness::cleanUp();

    // Another player, in a folder of their own: Daily, Board, and the first
    // entry, which stays closed while the day can still be played.
    becomePlayer("Bob");
    int phase = 0;
    uint64_t chosenAt = 0;
    bool watched = false;
    end = harness::run(
        [&](uint64_t frame) {
            letTheServerWork();
            if (platform::replayPlaying()) watched = true;
            if (phase == 0) {
                openDaily();
                phase = 1;
            } else if (phase == 1 && !dailyView.asking && !dailyView.date.empty()) {
                EXPECT_FALSE(dailyView.played);
                EXPECT_FALSE(dailyView.ranked);
                harness::tap(BtnDown);
                harness::tap(BtnA);  // "Board"
                phase = 2;
            } else if (phase == 2 && !boardView.asking && boardView.entries.size() == 1) {
                harness::tap(BtnA);  // the first entry
                chosenAt = frame;
                phase = 3;
            } else if (phase == 3 && frame - chosenAt > 90) {
                harness::finish();
            }
        },
        20000, playerEntry);
    ASSERT_EQ(end, harness::Finished) << "phase " << phase << ": " << boardView.line;
    EXPECT_FALSE(watched);
    EXPECT_EQ(boardView.entries[0].name, "Ada");
    EXPECT_FALSE(boardView.entries[0].open);
    // Opens at a quarter past midnight, the day's last game sent.
    EXPECT_EQ(boardView.opens.substr(11), "00:15:00Z");
    EXPECT_EQ(boardView.line, "");
}

// Between the game and the server: every request goes on as it came, but
// the daily's check points and its submission meet what a network does to them.
enum PointFate { Through, HeldBack, LostBeforeServer, LostAfterServer, Busy, Vanished };
struct PointProxy {
    int fd = -1, port = 0, serverPort = 0;
    std::thread thread;
    std::mutex lock;
    std::map<int, int> tries;  // by point
    // What happens to a point's first try; later tries go through.
    std::map<int, PointFate> fates;
    PointFate submitFate = Through;  // the submission's first try
    int submits = 0;
    std::atomic<bool> released{false};
    std::atomic<int> held{0};

    bool start(int to) {
        serverPort = to;
        fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof a;
        if (bind(fd, (sockaddr*)&a, size) != 0 || listen(fd, 16) != 0 || getsockname(fd, (sockaddr*)&a, &size) != 0)
            return false;
        port = ntohs(a.sin_port);
        thread = std::thread([this] {
            for (int c; (c = accept(fd, nullptr, nullptr)) >= 0;) std::thread([this, c] { serve(c); }).detach();
        });
        return true;
    }
    static std::string header(const std::string& head, const std::string& name) {
        size_t at = head.find("\r\n" + name + ": ");
        if (at == std::string::npos) return "";
        at += name.size() + 4;
        return head.substr(at, head.find("\r\n", at) - at);
    }
    void serve(int c) {
        std::string in;
        char buffer[8192];
        size_t end;
        ssize_t n;
        while ((end = in.find("\r\n\r\n")) == std::string::npos && (n = read(c, buffer, sizeof buffer)) > 0) in.append(buffer, n);
        if (end == std::string::npos) return (void)close(c);
        std::string head = in.substr(0, end), body = in.substr(end + 4);
        size_t length = std::strtoul(header(head, "Content-Length").c_str(), nullptr, 10);
        while (body.size() < length && (n = read(c, buffer, sizeof buffer)) > 0) body.append(buffer, n);
        std::string method = head.substr(0, head.find(' '));
        std::string target = head.substr(method.size() + 1, head.find(' ', method.size() + 1) - method.size() - 1);
        PointFate fate = Through;
        if (target == "/api/daily/progress") {
            int point = json::parse(body, nullptr, false).value("point", 0);
            std::lock_guard<std::mutex> g(lock);
            if (tries[point]++ == 0 && fates.count(point)) fate = fates[point];
        } else if (target == "/api/daily/submit") {
            std::lock_guard<std::mutex> g(lock);
            if (submits++ == 0) fate = submitFate;
        }
        if (fate == LostBeforeServer) return (void)close(c);
        Response r;
        if (fate == Busy) {
            r.status = 503;
            r.body = "{\"error\": \"storage unavailable\"}";
        } else if (fate == Vanished) {
            r.status = 200;
            r.body = "{\"point\": 2}";
        } else {
            if (fate == HeldBack) {
                ++held;
                while (!released) usleep(1000);
            }
            r = call(serverPort, method, target, body, header(head, "Authorization"),
                     {{"Content-Type", header(head, "Content-Type")}});
        }
        if (fate == LostAfterServer) return (void)close(c);
        std::string out = "HTTP/1.1 " + std::to_string(r.status) + " X\r\nContent-Type: application/json\r\n" +
                          "Connection: close\r\nContent-Length: " + std::to_string(r.body.size()) + "\r\n\r\n" + r.body;
        (void)!write(c, out.data(), out.size());
        close(c);
    }
    ~PointProxy() {
        released = true;
        shutdown(fd, SHUT_RDWR);
        close(fd);
        if (thread.joinable()) thread.join();
    }
};

// Copies what a player keeps beside the save into the next folder.
struct Kept {
    std::string dir = tempDir();
    void take() {
        for (const char* f : {"online.cfg", "daily.replay"})
            if (fs::exists(fs::path("data") / f)) fs::copy_file(fs::path("data") / f, fs::path(dir) / f);
    }
    void putBack() {
        for (const char* f : {"online.cfg", "daily.replay"})
            if (fs::exists(fs::path(dir) / f))
                fs::copy_file(fs::path(dir) / f, fs::path("data") / f, fs::copy_options::overwrite_existing);
    }
    ~Kept() { fs::remove_all(dir); }
};

TEST_F(OnlineDaily, AGameWhoseAnswerIsLostIsKeptAndSentAtTheNextStart) {
    becomePlayer("Cyd");
    // The server sees the whole game live (quit from its pause page); the
    // game's own submission is lost on the way.
    PointProxy proxy;
    proxy.submitFate = LostBeforeServer;
    ASSERT_TRUE(proxy.start(server.port));
    serverUrl = "http://127.0.0.1:" + std::to_string(proxy.port);
    DailyRun daily;
    daily.quitAfter = 400;
    std::string line;
    harness::RunEnd end = harness::run(
        [&](uint64_t frame) {
            if (!daily.step(frame)) return;
            line = dailyView.line;
            harness::finish();
        },
        20000, playerEntry);
    ASSERT_EQ(end, harness::Finished) << "phase " << daily.phase << ": " << dailyView.line;
    EXPECT_EQ(line, "The server at " + serverUrl + " does not answer");
    ASSERT_TRUE(pendingKept());
    Kept kept;
    kept.take();
    harness::cleanUp();

    // The next start: the kept game goes at once, and the Daily page shows its rank.
    harness::makeWorkDir();
    kept.putBack();
    freshViews();
    int phase = 0;
    bool onTheBoard = false;
    end = harness::run(
        [&](uint64_t frame) {
            letTheServerWork();
            if (phase == 0 && frame % 10 == 0) {
                json board = dailyBoard();
                onTheBoard = board.is_object() && board["entries"].size() == 1;
                if (onTheBoard) {
                    openDaily();
                    phase = 1;
                }
            } else if (phase == 1 && !dailyView.asking && !dailyView.date.empty()) {
                harness::finish();
            }
        },
        5000, playerEntry);
    ASSERT_EQ(end, harness::Finished) << "phase " << phase << ": " << dailyView.line;
    EXPECT_TRUE(onTheBoard);
    EXPECT_EQ(dailyView.line, "Your kept game: ranked 1st of 1");
    EXPECT_EQ(dailyView.rank, 1);
    EXPECT_FALSE(pendingKept());
    EXPECT_EQ(platform::netOpenCount(), 0);
}

TEST_F(OnlineDaily, AKeptGameTheServerRefusesIsDroppedWithItsReason) {
    // A whole replay, but of no daily this player started.
    becomePlayer("Dora");
    fs::copy_file(fs::path(TROKA_SOURCE_DIR) / "tests/replays/fixed-timer.replay", "data/daily.replay");
    int phase = 0;
    harness::RunEnd end = harness::run(
        [&](uint64_t) {
            letTheServerWork();
            if (phase == 0) {
                openDaily();
                phase = 1;
            } else if (phase == 1 && !dailyView.asking && !dailyView.date.empty()) {
                harness::finish();
            }
        },
        5000, playerEntry);
    ASSERT_EQ(end, harness::Finished) << "phase " << phase << ": " << dailyView.line;
    EXPECT_EQ(dailyView.line, "Your kept game: start the daily game first");
    EXPECT_TRUE(dailyView.lineBad);
    EXPECT_FALSE(pendingKept());
    EXPECT_EQ(dailyBoard()["entries"].size(), 0u);
}

// A server that gives every request the same answer, whatever it asked.
struct OneAnswerServer {
    int fd = -1;
    int port = 0;
    std::string answer;
    std::thread thread;
    bool start(const std::string& body) {
        answer = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: " +
                 std::to_string(body.size()) + "\r\n\r\n" + body;
        fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof a;
        if (bind(fd, (sockaddr*)&a, size) != 0 || listen(fd, 8) != 0 || getsockname(fd, (sockaddr*)&a, &size) != 0)
            return false;
        port = ntohs(a.sin_port);
        thread = std::thread([this] {
            for (int c; (c = accept(fd, nullptr, nullptr)) >= 0; close(c)) {
                char request[4096];
                (void)!read(c, request, sizeof request);
                (void)!write(c, answer.data(), answer.size());
            }
        });
        return true;
    }
    ~OneAnswerServer() {
        shutdown(fd, SHUT_RDWR);
        close(fd);
        if (thread.joinable()) thread.join();
    }
};

TEST_F(OnlineDaily, AnswersNotAsTheProtocolSaysAreReportedAndNotTrusted) {
    struct Case {
        const char* what;
        const char* body;
        bool dateTaken;
    } cases[] = {
        {"not JSON", "{\"date\": \"2026-", false},
        {"no date", "{\"rulesVersion\": 1}", false},
        {"a date that is none", "{\"date\": \"2026-13-45\", \"rulesVersion\": 1}", false},
        // The day is fine; the same answer as the day's board is not.
        {"a board entry without a name",
         "{\"date\": \"2026-12-17\", \"rulesVersion\": 1, \"entries\": [{\"name\": 5, \"score\": 1, \"replay\": 1}]}",
         true},
        {"a rank that is text",
         "{\"date\": \"2026-12-17\", \"rulesVersion\": 1, \"entries\": [], \"you\": {\"rank\": \"1\", \"of\": 1, "
         "\"score\": 9}}",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OneAnswerServer odd;
        ASSERT_TRUE(odd.start(c.body));
        becomePlayer("Fay" + std::to_string(&c - cases));
        serverUrl = "http://127.0.0.1:" + std::to_string(odd.port);
        int phase = 0;
        harness::RunEnd end = harness::run(
            [&](uint64_t) {
                letTheServerWork();
                if (phase == 0) {
                    openDaily();
                    phase = 1;
                } else if (phase == 1 && dailyView.lineBad) {
                    harness::finish();
                }
            },
            3000, playerEntry);
        ASSERT_EQ(end, harness::Finished) << dailyView.line;
        EXPECT_EQ(dailyView.line, "The server's answer was not understood");
        EXPECT_EQ(!dailyView.date.empty(), c.dateTaken);
        EXPECT_FALSE(dailyView.ranked);
        harness::cleanUp();
    }
}

TEST_F(OnlineDaily, TheRankedGamePlaysOnWhateverHappensToItsCheckPointsAndThePageSaysWhatTheServerSaid) {
    using Fates = std::map<int, PointFate>;
    struct Case {
        const char* what;
        Fates fates;
        const char* line;
        const char* witnessLine;
    } cases[] = {
        {"an answer held back while the game plays on, points lost on the way there and back, a busy server",
         Fates{{1, HeldBack}, {2, LostBeforeServer}, {3, LostAfterServer}, {4, Busy}}, "ranked", ""},
        {"a point that never reached the server", Fates{{2, Vanished}}, "not ranked: not seen live from its start",
         "not seen live from its start"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        becomePlayer("Gil" + std::to_string(&c - cases));
        PointProxy proxy;
        proxy.fates = c.fates;
        ASSERT_TRUE(proxy.start(server.port));
        serverUrl = "http://127.0.0.1:" + std::to_string(proxy.port);
        DailyRun daily;
        daily.quitAfter = 5 * ReplayCheckFrames + 20;
        uint64_t heldUntil = 0;
        int takenWhileHeld = -1;
        harness::RunEnd end = harness::run(
            [&](uint64_t frame) {
                // The held answer goes once the game has played on two points past it.
                if (daily.phase == 3 && proxy.held && !proxy.released && frame - daily.at >= 3 * ReplayCheckFrames) {
                    heldUntil = frame - daily.at;
                    takenWhileHeld = dailyView.pointsTaken;
                    proxy.released = true;
                }
                if (daily.step(frame)) harness::finish();
            },
            30000, playerEntry);
        ASSERT_EQ(end, harness::Finished) << "phase " << daily.phase << ": " << dailyView.line;
        EXPECT_EQ(dailyView.line.substr(0, std::string(c.line).size()), c.line) << dailyView.line;
        EXPECT_EQ(dailyView.witnessLine, c.witnessLine);
        if (c.fates.begin()->second == HeldBack) {
            EXPECT_EQ(heldUntil, 3u * ReplayCheckFrames);
            EXPECT_EQ(takenWhileHeld, 0);
        }
        EXPECT_FALSE(pendingKept());
        harness::cleanUp();
    }
}

// The record boards, for a player whose name is known.
void recordBoardsEntry() {
    onlineServerOption = serverUrl.c_str();
    startOnline(onlineServerOption, nullptr);
    keepOnlineAccount(player.id, playerName, player.secret);
    startUp();
    menus.page = OnlinePage;
    openRecordBoards();
    harness::finish();
}

TEST_F(OnlineDaily, SendMyRecordsSendsEachRecordGameOnceToTheBoardsItBelongsTo) {
    becomePlayer("Emil");
    // Kept as the recorder keeps them: one game behind two records, one of
    // several players, which no board takes.
    const fs::path golden = fs::path(TROKA_SOURCE_DIR) / "tests/replays";
    fs::create_directories(replayFolder());
    fs::copy_file(golden / "free-play.replay", recordReplayPath(0));
    fs::copy_file(golden / "free-play.replay", recordReplayPath(1));
    fs::copy_file(golden / "no-miss.replay", recordReplayPath(3));
    fs::copy_file(golden / "multi-player.replay", recordReplayPath(4));
    auto scoreOf = [&](const char* name) {
        Replay r;
        char why[200];
        EXPECT_TRUE(readReplayFile((golden / name).c_str(), &r, why, sizeof why)) << why;
        return (int64_t)r.header.scores[0];
    };
    int64_t best = std::max(scoreOf("free-play.replay"), scoreOf("no-miss.replay"));
    auto board = [&](const char* name) { return call(server.port, "GET", std::string("/api/records/") + name).js(); };

    int phase = 0;
    json highScore, noMiss;
    harness::RunEnd end = harness::run(
        [&](uint64_t frame) {
            letTheServerWork();
            if (phase == 0) {
                // Up from the first board wraps to "Send My Records".
                harness::tap(BtnUp);
                harness::tap(BtnA);
                phase = 1;
            } else if (phase == 1 && frame % 10 == 0) {
                highScore = board("high-score");
                noMiss = board("no-miss");
                if (highScore["entries"].size() == 1 && highScore["entries"][0]["value"] == best &&
                    noMiss["entries"].size() == 1) {
                    harness::tap(BtnB);  // back to the record boards
                    harness::tap(BtnB);  // and to the Online page
                    phase = 2;
                }
            }
        },
        5000, recordBoardsEntry);
    ASSERT_EQ(end, harness::Finished) << "phase " << phase << ": " << highScore.dump() << noMiss.dump();
    EXPECT_EQ(highScore["entries"][0]["name"], "Emil");
    EXPECT_EQ(noMiss["entries"][0]["value"].get<int64_t>(), scoreOf("no-miss.replay"));
    EXPECT_EQ(board("fixed-timer")["entries"].size(), 0u);
    EXPECT_EQ(platform::netOpenCount(), 0);
}

}  // namespace
