// One game two ways: the real game, headless, and the rules core alone, from
// one seed and one list of places. They must end in the same state, or the
// view has rules of its own.
#include <gtest/gtest.h>

#include <vector>

#include "app/settings.h"
#include "app/startup.h"
#include "core/coach.h"
#include "core/selfplay.h"
#include "engine/gamestate.h"
#include "harness.h"
#include "modes/modes.h"
#include "platform/buttons.h"
#include "platform/platform.h"
#include "scenario.h"

namespace {

void expectSameRules(const RulesState& game, const RulesState& core) {
    for (int c = 0; c < BoardSize; ++c)
        for (int r = 0; r < BoardSize; ++r)
            ASSERT_EQ(game.board.kind[c][r], core.board.kind[c][r]) << "cell " << c << "," << r;
    for (int k = 0; k < 8; ++k) EXPECT_EQ(game.kindCounts[k], core.kindCounts[k]) << "count " << k;
    for (int p = 0; p < 7; ++p) EXPECT_EQ(game.scores[p], core.scores[p]) << "player " << p;
    EXPECT_EQ(game.playerCount, core.playerCount);
    EXPECT_EQ(game.currentPlayer, core.currentPlayer);
    EXPECT_EQ(game.turnsLeft, core.turnsLeft);
    EXPECT_EQ(game.missPenalty, core.missPenalty);
    EXPECT_EQ(game.stats.shotsFired, core.stats.shotsFired);
    EXPECT_EQ(game.stats.destroyedTotal, core.stats.destroyedTotal);
    for (int k = 0; k < 6; ++k) EXPECT_EQ(game.stats.destroyedByKind[k], core.stats.destroyedByKind[k]);
    EXPECT_EQ(game.loaded, core.loaded);
    EXPECT_EQ(game.next, core.next);
    EXPECT_EQ(game.random, core.random);
}

// What the running game did: its seed, the board it dealt over, where each
// shot was fired from, and its state once the last shot had landed.
struct Played {
    uint64_t seed = 0;
    BoardKinds previous{};
    std::vector<ShotPlace> places;
    RulesState end{};
    int32_t players = 1, turns = 0;
};
Played played;
std::vector<ShotPlace> script;

bool inPlay() { return platform::frameHook != nullptr; }

// The game through the core alone: its start and its one turn function.
RulesState throughTheCore(const Played& p) {
    RulesState s = newGame(p.previous, p.seed, p.players, p.turns);
    for (const ShotPlace& at : p.places) s = playTurn(s, at.side, at.position).after;
    return s;
}

void scriptedFreePlayEntry() {
    startUp();
    settings.blokSpeedStep = 8;  // fewer frames a shot; the rules do not see the speed
    played.previous = gs.rules.board;
    startFreePlay();
}

void demoEntry() {
    startUp();
    played.previous = gs.rules.board;
    runDemo();
    harness::finish();
}

using CoreAndGame = ScenarioTest;

TEST_F(CoreAndGame, FreePlayFromScriptedPlacesEndsAlike) {
    for (uint64_t seed : {11u, 4242u, 987654321u}) {
        harness::cleanUp();
        harness::makeWorkDir();
        played = Played{};
        played.seed = seed;
        fixedGameSeed = seed;
        // Every side, lines that score, miss, knock off and, once emptied, fly across.
        script.clear();
        uint32_t r = (uint32_t)seed;
        for (int i = 0; i < 60; ++i) {
            r = r * 1103515245u + 12345u;
            script.push_back(ShotPlace{(ShooterSide)((r >> 16) % 4), (int)((r >> 20) % 10) + 1});
        }
        harness::RunEnd end = harness::run(
            [](uint64_t) {
                if (!inPlay() || !gs.shooter.ready) return;
                played.end = gs.rules;
                if (played.places.size() == script.size()) harness::finish();
                if (gs.rules.stats.shotsFired != (int)played.places.size()) return;
                const ShotPlace at = script[played.places.size()];
                gs.shooter.side = at.side;
                gs.shooter.position = at.position;
                played.places.push_back(at);
                harness::tap(BtnA);
            },
            20000, scriptedFreePlayEntry);
        ASSERT_EQ(end, harness::Finished) << seed;
        ASSERT_EQ(played.end.stats.shotsFired, (int)script.size()) << seed;
        expectSameRules(played.end, throughTheCore(played));
    }
}

// The demo's two Hard computers: turns pass, the first player is drawn, and
// the places are theirs.
TEST_F(CoreAndGame, ComputerMultiPlayerEndsAlike) {
    for (uint64_t seed : {7u, 31337u}) {
        harness::cleanUp();
        harness::makeWorkDir();
        played = Played{};
        played.seed = seed;
        played.players = 2;
        played.turns = 20;
        fixedGameSeed = seed;
        harness::RunEnd end = harness::run(
            [](uint64_t) {
                if (!inPlay()) return;
                // A shot is counted as it leaves; the place is the shooter's then.
                if (gs.rules.stats.shotsFired > (int)played.places.size())
                    played.places.push_back(ShotPlace{gs.shooter.side, gs.shooter.position});
                if (gs.shooter.ready) played.end = gs.rules;
            },
            60000, demoEntry);
        ASSERT_EQ(end, harness::Finished) << seed;
        ASSERT_EQ(played.end.turnsLeft, 0) << seed;
        ASSERT_EQ((int)played.places.size(), played.end.stats.shotsFired) << seed;
        expectSameRules(played.end, throughTheCore(played));
        // Self-play starts and seeds its computers as the game does, so its
        // match of two Hard computers is the demo's game.
        const Skill hard[2] = {Hard, Hard};
        const MatchResult m = playMatch(hard, 2, 20, (uint32_t)seed);
        EXPECT_EQ(m.scores[0], played.end.scores[1]) << seed;
        EXPECT_EQ(m.scores[1], played.end.scores[2]) << seed;
        EXPECT_EQ(m.shots[0] + m.shots[1], played.end.stats.shotsFired) << seed;
    }
}

}  // namespace
