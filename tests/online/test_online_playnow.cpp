// Play Now in the real game run headless against a real troka-server: the
// queue's page and leaving it, a rated game against a second player who
// plays through the API, its results with the ratings, and a rematch.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/startup.h"
#include "client.h"
#include "common.h"
#include "engine/gamestate.h"
#include "harness.h"
#include "online/games.h"
#include "online/live.h"
#include "online/pages.h"
#include "online/state.h"
#include "platform/buttons.h"
#include "platform/platform.h"
#include "ui/menuloop.h"
#include "ui/pages.h"

namespace {


bool onOnlinePage() { return onScreen("menu page") && menus.page == OnlinePage; }

void onlinePageEntry() {
    startUp();
    startOnline(serverUrl.c_str(), nullptr);
    openOnlinePage();
    runMenuLoop();
}

// The Online page's "Play Now", just above the last item.
void choosePlayNow() {
    for (int b : {BtnUp, BtnUp, BtnA}) harness::tap(b);
}

// The foot's "1523?" for a rating as the server has it.
std::string shown(int rating, bool provisional) { return std::to_string(rating) + (provisional ? "?" : ""); }

class PlayNow : public ::testing::Test {
protected:
    ServerProcess server;
    Account ann, bob;

    void SetUp() override {
        server.db = freshDatabase(false);
        // The game polls by frames, and headless frames do not wait.
        server.extra = {"--rate-player", "10000", "--rated-turns", "4"};
        ASSERT_TRUE(server.start());
        serverUrl = "http://127.0.0.1:" + std::to_string(server.port);
        ann = newPlayer(server.port, "Ann");
        bob = newPlayer(server.port, "Bob");
        harness::makeWorkDir();
        startOnline(serverUrl.c_str(), nullptr);
        keepOnlineAccount(ann.id, "Ann", ann.secret);
    }
    void TearDown() override {
        harness::cleanUp();
        server.stop();
    }
    std::string queueState(const Account& a) {
        return call(server.port, "GET", "/api/play-now", "", a.auth()).js().value("state", "");
    }
    json player(const std::string& name) { return call(server.port, "GET", "/api/players/" + name).js(); }
    std::string foot(const json& p) {
        return "Ann " + shown(p["rating"].get<int>(), p["provisional"].get<bool>()) + " on 127.0.0.1:" +
               std::to_string(server.port);
    }
};

TEST_F(PlayNow, BLeavesTheQueueAtOnceAndTheFootShowsTheRating) {
    // The foot has the rating once the server has said it, never waited for.
    std::string footSeen, footWanted = foot(player("Ann"));
    bool asked = false, waited = false, left = false;
    harness::RunEnd end = harness::run(
        [&](uint64_t) {
            usleep(300);
            if (!asked && onOnlinePage() && onlineStatusLine() == footWanted) {
                footSeen = onlineStatusLine();
                choosePlayNow();
                asked = true;
            } else if (asked && !waited && onScreen("play now") && queueState(ann) == "waiting") {
                waited = true;
                harness::tap(BtnB);
            } else if (waited && onOnlinePage() && queueState(ann) == "none") {
                left = true;
                harness::finish();
            }
        },
        20000, onlinePageEntry);
    ASSERT_EQ(end, harness::Finished) << "on " << platform::screenInput.screen;
    EXPECT_TRUE(left);
    EXPECT_EQ(footSeen, footWanted);
}

// Bob's shot through the API when the game Ann plays has it his turn.
struct Bob {
    int port = 0;
    Account account;
    int seat = 0;
    int64_t lastShot = -1;
    void step() {
        if (seat == 0 || gs.rules.currentPlayer != seat || gs.rules.turnsLeft <= 0) return;
        if (!driver.queue.empty() || driver.telling || driver.ownPending || driver.reloadWanted) return;
        int64_t shot = gs.rules.stats.shotsFired;
        if (shot == lastShot) return;
        json body{{"shot", shot}, {"side", (int)(shot % 4)}, {"position", 2 + (int)(shot % 6)}};
        Response r = call(port, "POST", "/api/games/" + driver.code + "/shots", body.dump(), account.auth());
        if (r.status == 200 || r.status == 201) lastShot = shot;
    }
};

TEST_F(PlayNow, PairedGameEndsWithTheRatingsAndARematchSwapsTheSeats) {
    std::string code, rematchCode;
    int annSeat = 0;
    Bob other{server.port, bob};
    std::vector<std::string> ratingLines;
    std::string askedLine, footAfter;
    bool asked = false, rematchAsked = false, leaving = false;
    enum Stage { ToPlayNow, Waiting, Playing, Results, Rematch, Done } stage = ToPlayNow;
    harness::RunEnd end = harness::run(
        [&](uint64_t frame) {
            usleep(200);
            const OnlineGameReport& r = lastOnlineGame();
            switch (stage) {
                case ToPlayNow:
                    if (onOnlinePage() && frame > 30) choosePlayNow(), stage = Waiting;
                    break;
                case Waiting:
                    if (!asked && onScreen("play now") && queueState(ann) == "waiting") {
                        // Bob comes to the queue: paired at once.
                        Response paired = call(server.port, "POST", "/api/play-now", "", bob.auth());
                        EXPECT_EQ(paired.status, 200) << paired.body;
                        code = paired.js().value("code", "");
                        asked = true;
                    }
                    if (onScreen("online play") && r.code == code && driver.mySeat > 0) {
                        annSeat = driver.mySeat;
                        other.seat = 3 - annSeat;
                        stage = Playing;
                    }
                    break;
                case Playing:
                    if (r.yourTurn && frame % 4 == 0) harness::tap(BtnA);
                    other.step();
                    if (onScreen("results panel")) stage = Results;
                    break;
                case Results:
                    // The ratings come with the end once the server has stored them.
                    if (r.ratingLines.size() == 2 && r.rematchLine == "Y: ask for a rematch") {
                        ratingLines = r.ratingLines;
                        harness::tap(BtnY);
                        stage = Rematch;
                    }
                    break;
                case Rematch:
                    if (!rematchAsked && r.rematchLine.rfind("Rematch asked", 0) == 0) {
                        askedLine = r.rematchLine;
                        Response made = call(server.port, "POST", "/api/games/" + code + "/rematch", "", bob.auth());
                        EXPECT_EQ(made.status, 200) << made.body;
                        rematchCode = made.js().value("code", "");
                        rematchAsked = true;
                    }
                    // The new game opens by itself; Ann leaves it from its pause page.
                    if (rematchAsked && onScreen("online play") && r.code == rematchCode && !leaving) {
                        leaving = true;
                        harness::tap(BtnStart);
                    }
                    if (leaving && menus.page == PausePage && onScreen("menu page") && frame % 3 == 0)
                        harness::tap(menus.item == 3 ? BtnA : BtnDown);
                    if (leaving && onScreen("menu page") && menus.page != PausePage) {
                        stage = Done;
                        harness::finish();
                    }
                    break;
                case Done: break;
            }
        },
        200000, onlinePageEntry);
    std::string said;
    for (const std::string& line : lastOnlineGame().lines) said += line + "; ";
    ASSERT_EQ(end, harness::Finished) << "stage " << stage << " on " << platform::screenInput.screen << ": " << said;
    menus.page = OnlinePage;
    footAfter = onlineStatusLine();

    // The results said each seat's new rating and its change, as stored.
    json g = call(server.port, "GET", "/api/games/" + code).js();
    EXPECT_EQ(g.value("rated", false), true);
    json last;
    for (const json& e : g["history"])
        if (e["type"] == "end") last = e;
    ASSERT_TRUE(last.is_object());
    ASSERT_EQ(last["ratings"].size(), 2u);
    std::vector<std::string> want;
    for (const json& c : last["ratings"]) {
        int after = c["after"].get<int>(), before = c["before"].get<int>();
        char line[80];
        std::snprintf(line, sizeof line, "%s %s %+d", c["name"].get<std::string>().c_str(),
                      shown(after, c["provisional"].get<bool>()).c_str(), after - before);
        want.push_back(line);
    }
    EXPECT_EQ(ratingLines, want);
    EXPECT_EQ(askedLine, "Rematch asked: waiting for Bob");
    // The foot has Ann's rating after the game.
    EXPECT_EQ(footAfter, foot(player("Ann")));

    // The rematch: the same two, the seats swapped, rated again.
    ASSERT_EQ(rematchCode.size(), code.size());
    EXPECT_EQ(lastOnlineGame().code, rematchCode);
    EXPECT_EQ(lastOnlineGame().seat, 3 - annSeat);
    json again = call(server.port, "GET", "/api/games/" + rematchCode).js();
    EXPECT_EQ(again.value("rated", false), true);
}

}  // namespace
