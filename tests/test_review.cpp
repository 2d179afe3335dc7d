// The review of played games: every golden replay looked back over shot by
// shot, and the review page from the results through the real game.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "app/replayfile.h"
#include "app/startup.h"
#include "core/review.h"
#include "engine/gamestate.h"
#include "engine/replay.h"
#include "harness.h"
#include "modes/challenges.h"
#include "modes/results.h"
#include "modes/review.h"
#include "modes/watch.h"
#include "platform/platform.h"
#include "scenario.h"

namespace {

struct Golden {
    const char* file;
    bool read;
    PlaybackVerdict verdict;
    std::vector<GameShot> shots;
};
std::vector<Golden> goldens;

void verifyGoldens() {
    startUp();
    for (Golden& g : goldens) {
        Replay r;
        char why[200];
        std::string path = std::string(TROKA_SOURCE_DIR) + "/tests/replays/" + g.file;
        g.read = readReplayFile(path.c_str(), &r, why, sizeof why);
        if (!g.read) continue;
        g.verdict = verifyReplay(r, gameForReplay(r.header));
        g.shots = gameShots;
    }
    harness::finish();
}

struct ReviewGames : ScenarioTest {};

TEST_F(ReviewGames, EveryGoldenReplayReviewsToItsOwnShotsAndPoints) {
    goldens.clear();
    for (const char* f : {"challenge-01.replay", "challenge-08.replay", "challenge-09.replay",
                          "challenge-11.replay", "challenge-19.replay", "fixed-timer.replay",
                          "free-play.replay", "multi-player.replay", "no-miss.replay",
                          "relative-timer.replay"})
        // Under emulation: a challenge, several players, and the hand-checked shots' games.
        if (!harness::emulated() || std::strcmp(f, "challenge-09.replay") == 0 || std::strcmp(f, "multi-player.replay") == 0 ||
            std::strcmp(f, "no-miss.replay") == 0)
            goldens.push_back(Golden{f, false, {}, {}});
    ASSERT_EQ(harness::run([](uint64_t) {}, 200000, verifyGoldens), harness::Finished);
    for (const Golden& g : goldens) {
        SCOPED_TRACE(g.file);
        ASSERT_TRUE(g.read);
        EXPECT_TRUE(g.verdict.matched);
        std::vector<ReviewShot> review = reviewGame(g.shots);
        ASSERT_EQ((int)review.size(), g.verdict.shots);
        int made[6] = {};
        for (const ReviewShot& r : review) {
            made[r.player - 1] += r.madePoints;
            EXPECT_GE(r.missed, 0);
            EXPECT_EQ(r.missed, r.bestPoints > r.madePoints ? r.bestPoints - r.madePoints : 0);
        }
        for (int p = 0; p < 6; ++p) EXPECT_EQ(made[p], g.verdict.scores[p]) << "player " << p + 1;
        ReviewSummary sum = summarise(review);
        EXPECT_EQ(sum.shots, g.verdict.shots);
        EXPECT_LE(sum.close, sum.shots);
    }
    // A few shots looked at by hand: where they went, what they made and
    // what the best there would have made.
    struct Known {
        const char* golden;
        int shot;
        ShotPlace made;
        int madePoints;
        ShotPlace best;
        int bestPoints, missed;
    } known[] = {
        {"multi-player.replay", 1, {Left, 1}, -1, {Right, 2}, 12, 13},  // a miss at a cost of 1 where 12 was there
        {"multi-player.replay", 2, {Left, 3}, 5, {Left, 3}, 5, 0},      // the Expert's own shot
        {"no-miss.replay", 0, {Top, 2}, 12, {Top, 2}, 12, 0},           // alone: the most points now
        {"no-miss.replay", 1, {Bottom, 5}, 0, {Bottom, 6}, 12, 12},
    };
    for (const Known& k : known) {
        SCOPED_TRACE(std::string(k.golden) + " shot " + std::to_string(k.shot));
        auto game = std::find_if(goldens.begin(), goldens.end(),
                                 [&](const Golden& g) { return std::strcmp(g.file, k.golden) == 0; });
        ASSERT_NE(game, goldens.end());
        const std::vector<GameShot>& shots = game->shots;
        ASSERT_LT(k.shot, (int)shots.size());
        const GameShot& g = shots[k.shot];
        ShotPlace from = k.shot > 0 ? ShotPlace{shots[k.shot - 1].side, shots[k.shot - 1].position} : ShotPlace{Top, 1};
        ReviewShot r = reviewShot(g.before, ShotPlace{g.side, g.position}, from);
        EXPECT_EQ(r.made.side, k.made.side);
        EXPECT_EQ(r.made.position, k.made.position);
        EXPECT_EQ(r.madePoints, k.madePoints);
        EXPECT_EQ(r.best.side, k.best.side);
        EXPECT_EQ(r.best.position, k.best.position);
        EXPECT_EQ(r.bestPoints, k.bestPoints);
        EXPECT_EQ(r.missed, k.missed);
    }
}

// A lone player's two shots, then the results of that game.
void resultsOfTwoShots() {
    startUp();
    RulesState s = newGame(startUpState().board, 9, 1, 0);
    const ShotPlace shots[2] = {{Top, 3}, {Left, 5}};
    for (const ShotPlace& p : shots) {
        gameShots.push_back(GameShot{s, p.side, p.position});
        s = playTurn(s, p.side, p.position).after;
    }
    gs.rules = s;
    showResults(OutcomeStatistics);
    harness::finish();
}

// Text is white; the dimmed board under the panel never is.
int whiteIn(int x1, int y1, int x2, int y2) {
    return (x2 - x1 + 1) * (y2 - y1 + 1) - harness::countNot(x1, y1, x2, y2, harness::rgb(255, 255, 255));
}

struct Seen {
    std::vector<std::string> screens;
    int summaryPixels = -1, yellowOnReview = -1, whiteBackOnPanel = -1;
};

Seen pressThrough(bool held) {
    static Seen seen;
    seen = Seen{};
    reviewHeld = held;
    // X, then RIGHT, A and B on the review, then A to continue.
    harness::RunEnd end = harness::run(
        [](uint64_t frame) {
            std::string now = platform::screenInput.screen;
            if (seen.screens.empty() || seen.screens.back() != now) seen.screens.push_back(now);
            if (frame == 2) {
                seen.summaryPixels = whiteIn(0, 2, 319, 17);
                harness::tap(BtnX);
            }
            if (frame == 6) {
                seen.yellowOnReview = 76800 - harness::countNot(0, 0, 319, 239, harness::rgb(255, 255, 0));
                harness::tap(BtnRight);
            }
            if (frame == 9) harness::tap(BtnA);
            if (frame == 12) harness::tap(BtnB);
            if (frame == 16) {
                seen.whiteBackOnPanel = whiteIn(0, 2, 319, 17);
                harness::tap(BtnA);
            }
        },
        100, resultsOfTwoShots);
    EXPECT_EQ(end, harness::Finished);
    return seen;
}

TEST_F(ReviewGames, XOnTheResultsOpensTheReviewAndBComesBack) {
    Seen seen = pressThrough(false);
    EXPECT_EQ(seen.screens, (std::vector<std::string>{"results panel", "review", "results panel"}));
    EXPECT_GT(seen.summaryPixels, 50);         // the summary line above the panel
    EXPECT_GT(seen.yellowOnReview, 60);        // the best shot's frame and its points
    EXPECT_EQ(seen.whiteBackOnPanel, seen.summaryPixels);
}

TEST_F(ReviewGames, NoReviewWhileItIsHeld) {
    // A ranked daily attempt not yet sent: X continues like any other button.
    Seen seen = pressThrough(true);
    EXPECT_EQ(seen.screens.front(), "results panel");
    for (const std::string& s : seen.screens) EXPECT_NE(s, "review");
    EXPECT_EQ(seen.summaryPixels, 0);
    reviewHeld = false;
}

std::vector<std::string> watchScreens;
size_t watchedReviewShots = 0;

void watchMultiPlayerGolden() {
    startUp();
    Replay r;
    char why[200];
    std::string path = std::string(TROKA_SOURCE_DIR) + "/tests/replays/multi-player.replay";
    if (readReplayFile(path.c_str(), &r, why, sizeof why)) watchReplay(r, gameForReplay(r.header));
    watchedReviewShots = gameShots.size();
    harness::finish();
}

TEST_F(ReviewGames, XWhileWatchingReviewsTheWholeGame) {
    watchScreens.clear();
    watchedReviewShots = 0;
    harness::RunEnd end = harness::run(
        [](uint64_t frame) {
            std::string now = platform::screenInput.screen;
            if (watchScreens.empty() || watchScreens.back() != now) watchScreens.push_back(now);
            if (frame == 40) harness::tap(BtnX);
            if (now == "review") harness::tap(BtnB);
        },
        20000, watchMultiPlayerGolden);
    EXPECT_EQ(end, harness::Finished);
    EXPECT_NE(std::find(watchScreens.begin(), watchScreens.end(), "review"), watchScreens.end());
    // Left early, reviewed whole: every shot of the recorded game.
    EXPECT_EQ(watchedReviewShots, 20u);
}

}  // namespace
