// The monkey: seeded random buttons (taps, holds, releases, mashing) against
// the real game for a fixed number of frames, episode after episode. Each
// episode starts the program on one of several save files, walks to one screen
// or mode and mashes from there; a quit starts the program again. Every frame
// checks the menu-loop depth and the stack, and that no screen stays frozen
// under presses it answers (each input loop says what it answers in
// platform::screenInput; a dialog ignoring a direction is not frozen). Run
// under the sanitizers by test.sh.
//
// TROKA_MONKEY_SEED and TROKA_MONKEY_FRAMES replay a seed or run longer.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/savefile.h"
#include "engine/gamestate.h"
#include "harness.h"
#include "modes/results.h"
#include "modes/tutorial.h"
#include "platform/keymap.h"
#include "platform/platform.h"
#include "ui/draw.h"
#include "ui/menuloop.h"
#include "ui/menus.h"

namespace fs = std::filesystem;

namespace {

uint64_t envNumber(const char* name, uint64_t fallback) {
    const char* text = std::getenv(name);
    return text && *text ? std::strtoull(text, nullptr, 10) : fallback;
}

// A frozen screen: nothing drawn and nothing in the game's state changes for
// this long while buttons it answers are pressed (five seconds of game time).
constexpr uint64_t StuckFrames = 150;
constexpr uint64_t EpisodeFrames = 1500;
constexpr uint64_t DefaultFrames = 20000;
// Menus and pause; anything deeper means loops nest instead of unwinding.
constexpr int MaxMenuDepth = 2;
constexpr uintptr_t MaxStackBytes = 256 * 1024;

struct Weighted {
    int button;
    int weight;
};
// Directions and A most, so that menus are walked and games played; in play
// START is rare, or games would rarely last until their end.
const Weighted menuWeights[] = {
    {BtnUp, 6}, {BtnDown, 6}, {BtnLeft, 6}, {BtnRight, 6}, {BtnUpLeft, 1}, {BtnUpRight, 1},
    {BtnDownLeft, 1}, {BtnDownRight, 1}, {BtnA, 8}, {BtnB, 4}, {BtnX, 2}, {BtnY, 2},
    {BtnStart, 2}, {BtnSelect, 2}, {BtnL, 1}, {BtnR, 1}, {BtnVolUp, 1}, {BtnVolDown, 2},
    {BtnClick, 2}};
const Weighted playWeights[] = {
    {BtnUp, 40}, {BtnDown, 40}, {BtnLeft, 40}, {BtnRight, 40}, {BtnUpLeft, 6}, {BtnUpRight, 6},
    {BtnDownLeft, 6}, {BtnDownRight, 6}, {BtnA, 12}, {BtnB, 6}, {BtnX, 3}, {BtnY, 3},
    {BtnStart, 1}, {BtnSelect, 3}, {BtnL, 3}, {BtnR, 3}, {BtnVolUp, 5}, {BtnVolDown, 8},
    {BtnClick, 3}};
constexpr int ButtonKinds = sizeof menuWeights / sizeof menuWeights[0];
static_assert(sizeof playWeights / sizeof playWeights[0] == ButtonKinds);

// Where an episode starts its mashing: (page, item) pairs chosen with A.
struct Route {
    const char* name;
    std::vector<std::pair<MenuPage, int>> steps;
};
const Route routes[] = {
    {"intro", {}},
    {"challenge grid", {{SinglePlayerPage, 0}}},
    {"fixed timer", {{SinglePlayerPage, 1}, {TimerPage, 0}}},
    {"relative timer", {{SinglePlayerPage, 1}, {TimerPage, 1}}},
    {"no-miss", {{SinglePlayerPage, 2}}},
    {"free play", {{SinglePlayerPage, 3}}},
    {"tutorial", {{SinglePlayerPage, 4}}},
    {"multi-player", {{MultiPlayerPage, 4}}},  // "Start!"
    {"high scores", {{MainPage, 2}}},
    {"options", {{MainPage, 3}}},
    {"controls", {{MainPage, 3}, {OptionsPage, 5}}},
    {"level page", {{ChallengeNumberPage, 0}}},
};

// Save files the episodes start from, in turn (null: whatever the last left).
std::vector<std::string> saveLines(int variant) {
    std::vector<std::string> lines(SaveFileLines, "0");
    lines[1] = "2";
    lines[2] = "1";
    lines[3] = lines[4] = "80";
    lines[13] = "1";
    switch (variant) {
        case 1:  // every level open
            for (int i = 13; i < SaveFileLines; ++i) lines[i] = "1";
            break;
        case 2:  // every level completed: the congratulations and credits
            for (int i = 13; i < SaveFileLines; ++i) lines[i] = "2";
            lines[1] = "8";
            break;
        case 3:  // the second blok set, loud, mixed levels
            lines[2] = "2";
            lines[3] = "200";
            for (int i = 13; i < SaveFileLines; ++i) lines[i] = std::to_string(i % 3);
            break;
        case 4:  // out of range everywhere
            for (std::string& l : lines) l = "-2147483648";
            lines[3] = "2147483647";
            break;
        default:
            break;
    }
    return lines;
}
constexpr int SaveVariants = 6;  // the last keeps the previous episode's file

uint64_t hashBytes(const void* p, size_t n, uint64_t h) {
    return h ^ (std::hash<std::string_view>{}(std::string_view((const char*)p, n)) + 0x9e3779b97f4a7c15ULL +
                (h << 6) + (h >> 2));
}

uint64_t screenHash() {
    SDL_Surface* s = harness::screen();
    if (!s) return 0;
    return hashBytes(s->pixels, (size_t)s->pitch * s->h, 0);
}

uint64_t stateHash() {
    uint64_t h = hashBytes(&menus, sizeof menus, 1);
    h = hashBytes(&gs.board, sizeof gs.board, h);
    h = hashBytes(&gs.shooter, sizeof gs.shooter, h);
    h = hashBytes(&gs.nextBlok, sizeof gs.nextBlok, h);
    h = hashBytes(gs.rules.scores, sizeof gs.rules.scores, h);
    // Not the clock: it runs without anyone pressing anything.
    int32_t fields[] = {gs.mode, gs.endCode, gs.rules.currentPlayer, gs.rules.turnsLeft,
                        gs.rules.stats.shotsFired, menuLoopDepth, tutorialPageIndex, lastResultOutcome};
    h = hashBytes(fields, sizeof fields, h);
    h = hashBytes(&tutorialLine1, sizeof tutorialLine1, h);
    h = hashBytes(&settings, sizeof settings, h);
    h = hashBytes(&records, sizeof records, h);
    return hashBytes(challengeProgress, sizeof challengeProgress, h);
}

struct Monkey {
    uint64_t seed;
    std::mt19937_64 random;
    std::discrete_distribution<int> pickMenuButton, pickPlayButton;
    std::vector<int> held;

    // The episode.
    int episode = 0;
    const Route* route = nullptr;
    size_t routeStep = 0;
    uint64_t routeWait = 0;

    // Watching.
    uintptr_t stackBase = 0;
    uintptr_t deepestStack = 0;
    int deepestMenu = 0;
    uint64_t lastScreen = 0, lastState = 0, lastChange = 0;
    // Presses of buttons the screen answers, since the last change.
    int pressesSinceChange = 0;
    std::string answeredSinceChange;
    std::string failure, failureScreenFile;
    bool failed = false;
    // A planted fault for the episodes (platform::TestHooks::dropPress).
    bool (*dropPress)(int button) = nullptr;

    // Coverage, for the summary.
    std::set<int> modesPlayed;
    std::set<int> pagesSeen;
    int pauses = 0, results = 0, tutorialFrames = 0;
    bool wasPaused = false;

    explicit Monkey(uint64_t s) : seed(s), random(s) {
        std::vector<double> menu, play;
        for (int i = 0; i < ButtonKinds; ++i) {
            menu.push_back(menuWeights[i].weight);
            play.push_back(playWeights[i].weight);
        }
        pickMenuButton = std::discrete_distribution<int>(menu.begin(), menu.end());
        pickPlayButton = std::discrete_distribution<int>(play.begin(), play.end());
    }

    static bool playing() { return backdrop.width == 240 && gs.endCode == Running; }
    // Play itself, not a dialog shown over the board (the goal before a challenge).
    static bool onBoard() { return playing() && (platform::screenInput.answers & DirectionButtons); }
    int anyButton() {
        return onBoard() ? playWeights[pickPlayButton(random)].button
                         : menuWeights[pickMenuButton(random)].button;
    }
    int percent() { return (int)(random() % 100); }

    // Counted when the screen on now answers the button; a press still queued
    // when the screen changes is forgiven with the change.
    void count(int b) {
        if (!(platform::screenInput.answers & buttonBit(b))) return;
        ++pressesSinceChange;
        if (answeredSinceChange.size() < 80) answeredSinceChange += std::string(" ") + platform::controlName(b);
    }
    void press(int b) {
        harness::press(b);
        held.push_back(b);
        count(b);
    }
    void releaseAll() {
        for (int b : held) harness::release(b);
        held.clear();
    }
    void tap(int b) {
        harness::tap(b);
        count(b);
    }

    void mash() {
        // Quieter in play, where a press can start a shot of a second or more,
        // and mostly still while one flies: presses queue up behind it, and a
        // game tests its end only once the queue is drained.
        if (onBoard() && percent() < (gs.shooter.ready ? 70 : 97)) return;
        int r = percent();
        if (r < 30) return;  // a quiet frame
        if (r < 62) {
            tap(anyButton());
        } else if (r < 74) {
            if (held.size() < 4) press(anyButton());
        } else if (r < 87) {
            if (!held.empty()) {
                size_t i = random() % held.size();
                harness::release(held[i]);
                held.erase(held.begin() + (long)i);
            }
        } else if (r < 94) {
            for (int n = 2 + (int)(random() % 7); n > 0; --n) tap(anyButton());
        } else {
            releaseAll();
        }
    }

    // Walks the episode's route: sets the page and item, chooses with A.
    bool walking(uint64_t frame) {
        if (routeStep >= route->steps.size()) return false;
        if (menuLoopDepth != 1 || frame < routeWait) return true;
        auto [page, item] = route->steps[routeStep++];
        menus.page = page;
        menus.item = item;
        harness::tap(BtnA);
        routeWait = frame + 30;  // past the doors
        return true;
    }

    void fail(const std::string& what, uint64_t frame) {
        char path[96];
        std::snprintf(path, sizeof path, "/tmp/troka-monkey-%llu-%d-%llu.bmp", (unsigned long long)seed,
                      episode, (unsigned long long)frame);
        harness::saveScreen(path);
        failure = what + " (seed " + std::to_string(seed) + ", episode " + std::to_string(episode) +
                  " \"" + route->name + "\", frame " + std::to_string(frame) +
                  " of the episode; screen in " + path + ")";
        failureScreenFile = path;
        failed = true;
        harness::finish();
    }

    void watch(uint64_t frame) {
        char probe = 0;
        uintptr_t depth = stackBase - (uintptr_t)&probe;
        if (depth > deepestStack) deepestStack = depth;
        if (menuLoopDepth > deepestMenu) deepestMenu = menuLoopDepth;
        if (depth > MaxStackBytes) fail("stack of " + std::to_string(depth) + " bytes", frame);
        if (menuLoopDepth > MaxMenuDepth)
            fail("menu loops nested " + std::to_string(menuLoopDepth) + " deep", frame);

        uint64_t screen = screenHash(), state = stateHash();
        if (screen != lastScreen || state != lastState) {
            lastScreen = screen;
            lastState = state;
            lastChange = frame;
            pressesSinceChange = 0;
            answeredSinceChange.clear();
        } else if (frame - lastChange > StuckFrames && pressesSinceChange > 0) {
            fail("screen frozen for " + std::to_string(frame - lastChange) + " frames under " +
                     std::to_string(pressesSinceChange) + " presses it answers (" +
                     platform::screenInput.screen + ":" + answeredSinceChange + ")",
                 frame);
        }

        if (playing() && tutorialLine1 && *tutorialLine1) ++tutorialFrames;
        else if (playing()) modesPlayed.insert(gs.mode);
        if (menuLoopDepth >= 1) pagesSeen.insert(menus.page);
        bool paused = menuLoopDepth == 2;
        if (paused && !wasPaused) ++pauses;
        wasPaused = paused;
        if (lastResultOutcome != INT32_MIN) {
            ++results;
            lastResultOutcome = INT32_MIN;
        }
    }

    void onFrame(uint64_t frame) {
        if (frame == 1) {
            // The game seeds itself from the clock at start-up; from here on
            // everything follows the monkey's seed. The next board is dealt
            // against the last one, so start-up's unseen board goes too.
            std::srand((unsigned)(seed + (uint64_t)episode));
            fixedGameSeed = (seed + (uint64_t)episode) * 1000 + 1;
            refillBackdrop(200);
            gs.rules.board = BoardKinds{};
            lastResultOutcome = INT32_MIN;
            tutorialLine1 = "";  // left over when the last episode ended inside the tutorial
            platform::testHooks.dropPress = dropPress;
        }
        watch(frame);
        // The game clocks tick three times as fast as the frames would have them,
        // so that timed games reach their end within an episode.
        if (frame % 10 == 0) {
            platform::tickTimers();
            ++platform::testHooks.seconds;
        }
        if (frame >= EpisodeFrames) {
            releaseAll();
            harness::finish();
        }
        if (!walking(frame)) mash();
    }
};

const int RouteCount = (int)(sizeof routes / sizeof routes[0]);

// Episodes from the monkey's current one until the frames are spent or it fails.
struct Totals {
    uint64_t frames = 0;
    int quits = 0;
};
Totals runEpisodes(Monkey& m, uint64_t budget) {
    harness::makeWorkDir();
    char base = 0;
    m.stackBase = (uintptr_t)&base;
    Totals totals;
    while (totals.frames < budget && !m.failed) {
        m.route = &routes[m.episode % RouteCount];
        m.routeStep = 0;
        m.routeWait = 0;
        m.held.clear();
        m.lastChange = 0;
        m.pressesSinceChange = 0;
        m.answeredSinceChange.clear();
        int variant = (m.episode / RouteCount + m.episode) % SaveVariants;
        if (variant < SaveVariants - 1) harness::writeSaveLines(saveLines(variant));
        fs::remove(saveBackupPath());

        // The intro route starts the whole program; the others go straight to the menu.
        harness::RunEnd end = harness::run([&](uint64_t frame) { m.onFrame(frame); },
                                           EpisodeFrames + 10,
                                           m.route->steps.empty() ? nullptr : harness::menuEntry);
        totals.frames += platform::frameCount;
        if (end == harness::ProgramQuit) ++totals.quits;
        EXPECT_NE(end, harness::FrameLimit) << "seed " << m.seed << ", episode " << m.episode;
        // A fresh working directory, with the save file the episode left.
        std::vector<std::string> save = harness::readSaveLines();
        harness::cleanUp();
        harness::makeWorkDir();
        harness::writeSaveLines(save);
        ++m.episode;
    }
    harness::cleanUp();
    return totals;
}

TEST(Monkey, RandomButtonsOnEveryScreen) {
    const uint64_t seed = envNumber("TROKA_MONKEY_SEED", 13);
    const uint64_t budget = envNumber("TROKA_MONKEY_FRAMES", harness::emulated() ? DefaultFrames / 8 : DefaultFrames);
    std::printf("monkey: seed %llu, %llu frames (TROKA_MONKEY_SEED / TROKA_MONKEY_FRAMES to change)\n",
                (unsigned long long)seed, (unsigned long long)budget);
    std::fflush(stdout);

    Monkey monkey(seed);
    Totals totals = runEpisodes(monkey, budget);
    if (monkey.failed) ADD_FAILURE() << monkey.failure;

    std::string modes, pages;
    for (int mode : monkey.modesPlayed) modes += std::to_string(mode) + " ";
    for (int page : monkey.pagesSeen) pages += std::to_string(page) + " ";
    std::printf("monkey: %llu frames in %d episodes (%d quits); modes played %s; menu pages %s; "
                "%d pauses, %d results screens, %d tutorial frames; deepest stack %zu bytes, "
                "menu loops %d deep\n",
                (unsigned long long)totals.frames, monkey.episode, totals.quits, modes.c_str(), pages.c_str(),
                monkey.pauses, monkey.results, monkey.tutorialFrames, (size_t)monkey.deepestStack,
                monkey.deepestMenu);
    // Otherwise the monkey never got where it was sent.
    if (!monkey.failed && budget >= DefaultFrames) {
        EXPECT_EQ(monkey.modesPlayed.size(), (size_t)GameModeCount) << "seed " << seed;
        EXPECT_GT(monkey.pauses, 0);
        EXPECT_GT(monkey.results, 0);
        EXPECT_GT(monkey.tutorialFrames, 0);
    }
}

// A planted freeze: the goal dialog before a challenge never gets its answer,
// as if it dropped it. The monkey must call the dialog frozen and say where;
// the same episode without the fault passes.
TEST(Monkey, CatchesAPlantedFreeze) {
    const int levelPage = RouteCount - 1;
    ASSERT_STREQ(routes[levelPage].name, "level page");
    for (bool planted : {true, false}) {
        SCOPED_TRACE(planted ? "planted" : "sound");
        Monkey monkey(5);
        monkey.episode = levelPage;
        if (planted)
            monkey.dropPress = [](int button) {
                return std::strcmp(platform::screenInput.screen, "yes/no dialog") == 0 &&
                       (ChoiceButtons & buttonBit(button)) != 0;
            };
        runEpisodes(monkey, EpisodeFrames);
        if (!planted) {
            EXPECT_EQ(monkey.failure, "");
            continue;
        }
        std::printf("monkey: the planted freeze reads: %s\n", monkey.failure.c_str());
        EXPECT_NE(monkey.failure.find("screen frozen for "), std::string::npos) << monkey.failure;
        EXPECT_NE(monkey.failure.find("(yes/no dialog: "), std::string::npos) << monkey.failure;
        std::string where = "seed 5, episode " + std::to_string(levelPage) + " \"level page\", frame ";
        EXPECT_NE(monkey.failure.find(where), std::string::npos) << monkey.failure;
        fs::remove(monkey.failureScreenFile);
    }
}

}  // namespace
