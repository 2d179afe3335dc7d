// Multi-Player with friends: the game rebuilt from a server's history, and two
// players (each with a home of their own) playing against a real troka-server.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client.h"
#include "core/checkvalue.h"
#include "core/rules.h"
#include "modes/onlinegames.h"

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
    OnlineGameInfo info;
    ASSERT_TRUE(parseOnlineGame(g.body.dump(), &info));
    EXPECT_EQ(info.names[2], "P2");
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
        OnlineGameInfo info;
        ASSERT_TRUE(parseOnlineGame(g.body.dump(), &info)) << c.what;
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
        OnlineGameInfo info;
        EXPECT_FALSE(parseOnlineGame(text, &info)) << text.substr(0, 80);
    }
}

}  // namespace
