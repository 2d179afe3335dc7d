// Glicko-2 against its author's worked example, and single games.
#include <gtest/gtest.h>

#include "server/glicko.h"

namespace {

TEST(Glicko, TheWorkedExampleOfThePaper) {
    const GlickoGame games[] = {{1400, 30, 1}, {1550, 100, 0}, {1700, 300, 0}};
    Glicko after = glickoUpdate(Glicko{1500, 200, 0.06}, games, 3, 0.5);
    EXPECT_NEAR(after.rating, 1464.06, 0.01);
    EXPECT_NEAR(after.deviation, 151.52, 0.01);
    EXPECT_NEAR(after.volatility, 0.05999, 0.00001);
}

TEST(Glicko, OneGameAtATime) {
    struct Case {
        const char* what;
        Glicko player;
        GlickoGame game;
        double low, high;  // where the new rating lands
    };
    const Case cases[] = {
        // Two newcomers: the winner gains what the loser gives, a lot of it.
        {"a newcomer beats a newcomer", {}, {1500, 350, 1}, 1650, 1680},
        {"a newcomer loses to a newcomer", {}, {1500, 350, 0}, 1320, 1350},
        {"a draw between equals", {}, {1500, 350, 0.5}, 1499.99, 1500.01},
        // A settled player barely moves for the expected result.
        {"the favourite wins", {1900, 50, 0.06}, {1500, 50, 1}, 1900, 1903},
        {"the favourite loses", {1900, 50, 0.06}, {1500, 50, 0}, 1860, 1890},
        {"a draw with a stronger player", {1500, 50, 0.06}, {1700, 50, 0.5}, 1501, 1515},
    };
    for (const Case& c : cases) {
        Glicko after = glickoUpdate(c.player, &c.game, 1);
        EXPECT_GE(after.rating, c.low) << c.what;
        EXPECT_LE(after.rating, c.high) << c.what;
        // A game always tells something: the deviation shrinks.
        EXPECT_LT(after.deviation, c.player.deviation + 1) << c.what;
        EXPECT_GT(after.volatility, 0.05) << c.what;
        EXPECT_LT(after.volatility, 0.07) << c.what;
    }
    // No games: only the deviation widens.
    Glicko idle = glickoUpdate(Glicko{1600, 100, 0.06}, nullptr, 0);
    EXPECT_EQ(idle.rating, 1600);
    EXPECT_NEAR(idle.deviation, 100.54, 0.01);
}

}  // namespace
