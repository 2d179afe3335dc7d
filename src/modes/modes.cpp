#include "modes/modes.h"

#include <cstdio>
#include <cstdlib>

#include "app/assets.h"
#include "app/replayfile.h"
#include "app/savefile.h"
#include "engine/playinput.h"
#include "engine/render.h"
#include "engine/replay.h"
#include "engine/coach.h"
#include "modes/computer.h"
#include "modes/results.h"
#include "platform/platform.h"
#include "ui/dialogs.h"
#include "ui/draw.h"
#include "ui/pages.h"

void doNothing() {}

void (*pauseMenuLoop)() = nullptr;
int goalWatchLevel = 0;

void connectModeHooks() {
    const ModeHooks table = {
        {doNothing, doNothing, advanceTurn, addTimeBonus, doNothing, doNothing},
        {drawStandardPanel, drawStandardPanel, drawPlayersPanel, drawTimerPanel, drawTimerPanel,
         drawNoMissPanel}};
    modeHooks = table;
    playHooks.pause = pauseGame;
    playHooks.showGoal = showGoal;
    playHooks.computerStep = computerStep;
}

namespace {

platform::TimerHandle clockTimer = nullptr;

// When the platform refuses a timer, the clock counts presented frames
// instead (30 a second), so a timed game still runs out.
bool frameClockFallback = false;
uint64_t fallbackBase = 0;

void pollFallbackClock() {
    if (!frameClockFallback) return;
    while (platform::frameCount - fallbackBase >= 30) {
        fallbackBase += 30;
        pendingClockTicks.fetch_add(1);
    }
}

void endScreenForMenu() {
    menus.page = MainPage;
    menus.item = 0;
    drawMenuPage();
    openDoors();
    menus.item = 0;
}

}  // namespace

uint32_t clockTick(uint32_t interval, void*) {
    // The main thread takes it off the clock at its next frame, where a
    // replay can note the frame.
    pendingClockTicks.fetch_add(1);
    return interval;
}

void startGameClock() {
    stopGameClock();
    // A replay brings its own ticks.
    if (playbackInUse()) return;
    clockTimer = platform::addTimer(1000, clockTick, nullptr);
    if (!clockTimer) {
        frameClockFallback = true;
        fallbackBase = platform::frameCount;
    }
}

void stopGameClock() {
    if (clockTimer) platform::removeTimer(clockTimer);
    clockTimer = nullptr;
    frameClockFallback = false;
}

void restoreIdleState() {
    gs.endCode = Running;
    gs.mode = FreePlay;
    modeHooks.afterShot[ChallengeMode] = doNothing;
    gs.playerCount = 1;
    gs.currentPlayer = 1;
    gs.computerSeats = 0;
    gs.hint = HintMark{};
    platform::dropFedButtons();
}

bool runGame(const GameDef& def) {
    gameAbandoned = false;
    gs.hintsUsed = 0;
    noteRecordsAtStart();

    gs.mode = def.mode;
    if (def.hook) modeHooks.afterShot[ChallengeMode] = def.hook;
    if (def.clockStart > 0) {
        gs.countdown.store(def.clockStart);
        if (def.mode == RelativeTimer) gs.creditedTime = def.clockStart;
    } else {
        // Nothing shows them, but a replay's check values count them.
        gs.countdown.store(0);
        gs.creditedTime = 0;
    }
    if (!def.multiPlayer) gs.turnsLeft = 0;
    if (def.newTrack) playRandomTrack();

    const uint64_t seed = gameSeed();
    seedGameRandom(seed);
    newBoard();
    gs.endCode = Running;
    takeRules(kindsDrawn(liveRules()));
    gs.goalText = def.goalText;
    if (!def.multiPlayer) {
        gs.playerCount = 1;
        gs.currentPlayer = 1;
        gs.computerSeats = 0;
    }

    closeDoors(MainPage);
    if (def.challenge && !playbackInUse()) {
        // The level's best game so far, if there is one, can be watched first.
        int level = def.outcomeIfReached;
        Replay best;
        char why[160], line[64];
        bool hasBest = readReplayFile(levelReplayPath(level).c_str(), &best, why, sizeof why);
        if (hasBest)
            std::snprintf(line, sizeof line, "SELECT: best game, %d points in %d shots", (int)best.header.scores[0],
                          (int)best.header.shots);
        int answer = askYesNoOrSelect(gs.goalText, hasBest ? line : nullptr);
        if (answer != 1) {
            if (answer == 2) goalWatchLevel = level;
            restoreIdleState();
            return false;
        }
    }
    renderGameFrame();
    openDoors();

    if (def.mode == NoMiss) gs.missPenalty = 0;
    if (def.multiPlayer) {
        // The demo has set its own table.
        if (!gs.demo) {
            const MenuItem* items = menus.pages[MultiPlayerPage].items;
            gs.turnsLeft = items[1].value;
            // scores has room for six players; the page never offers more.
            int32_t players = items[0].value;
            gs.playerCount = players < 1 ? 1 : players > 6 ? 6 : players;
            int32_t computers = items[2].value;
            gs.computerSeats = computers < 0 ? 0 : computers > gs.playerCount ? gs.playerCount : computers;
            gs.computerSkill = items[3].value;
        }
        takeRules(firstPlayerDrawn(liveRules()));
    }
    computerGameStart();
    refillBackdrop(def.particles);
    if (def.clockStart > 0) startGameClock();
    gs.startSeconds = platform::wallSeconds();
    if (def.clockStart > 0 && def.resetClockAfterStart) gs.countdown.store(def.clockStart);
    beginPlay(def.challenge ? def.outcomeIfReached : 0, seed);
    if (def.multiPlayer && !gs.demo) {
        renderGameFrame();
        char text[40];
        std::snprintf(text, sizeof text, "Player %i goes first", (int)gs.currentPlayer);
        showOk(text);
    }

    bool leftPlayback = false;
    while (gs.endCode == Running) {
        if (playbackLeaving()) {
            leftPlayback = true;
            break;
        }
        playInputStep();
        if (gameAbandoned) break;
        renderGameFrame();
        presentFrame();
        pollFallbackClock();
        if (def.failed && def.failed()) gs.endCode = Stopped;
        if (def.succeeded && def.succeeded()) gs.endCode = Reached;
    }

    if (leftPlayback) {
        // The viewer left, or the replay went astray: no results; the
        // caller shows its own screen again.
        stopGameClock();
        endPlay(ReplayAbandoned);
        restoreIdleState();
        return false;
    }
    if (gs.demo) {
        // A demo leaves nothing behind: no results, no save.
        stopGameClock();
        endPlay(ReplayAbandoned);
        restoreIdleState();
        gameAbandoned = false;
        return false;
    }

    if (gameAbandoned) {
        // quitToMenu has shown the main page; no end time, results or records.
        stopGameClock();
        endPlay(ReplayAbandoned);
        restoreIdleState();
        // A challenge's grid still has to unwind and clears the flag itself.
        if (!def.challenge) gameAbandoned = false;
        return false;
    }

    gs.endSeconds = platform::wallSeconds();
    stopGameClock();
    if (def.mode == RelativeTimer && gs.creditedTime > records.longestRelTime && recordsOpen()) {
        records.longestRelTime = gs.creditedTime;
        writeSaveFile();
    }
    endPlay(gs.endCode);
    if (playbackVerifying()) {
        restoreIdleState();
        return true;
    }
    closeDoors(MainPage);
    showResults(gs.endCode == Reached ? def.outcomeIfReached : def.outcomeOtherwise);
    restoreIdleState();
    if (def.endScreen) {
        def.endScreen();
        openDoors();
    } else {
        endScreenForMenu();
    }
    return true;
}

void pauseGame() {
    stopGameClock();
    writeSaveFile();
    showMenuPage(PausePage);
    if (pauseMenuLoop) pauseMenuLoop();
}

void showGoal() {
    closeDoors(MainPage);
    showOk(gs.goalText);
    renderGameFrame();
    openDoors();
}

void resumeGame() {
    closeDoors(MainPage);
    menus.item = 0;
    renderGameFrame();
    menus.leaveRequested = 1;
    openDoors();
    startGameClock();
}

void resetGame() {
    newBoard();
    resumeGame();
}

void quitToMenu() {
    showMenuPage(MainPage);
    gameAbandoned = true;
    restoreIdleState();
    menus.leaveRequested = 1;
}

bool missed() { return gs.missPenalty > 0; }
bool outOfTime() { return gs.countdown.load() < 0; }

namespace {

bool turnsUsedUp() { return gs.turnsLeft <= 0; }

// mode, goal, particles, new track, clock, reset clock, challenge, multi-player,
// hook, failed, succeeded, outcome if reached, otherwise, end screen (the main page).
const GameDef freePlayGame = {FreePlay, "Have Fun!", 100, false, 0, false, false, false,
                              nullptr, nullptr, nullptr, OutcomeStatistics, OutcomeStatistics, nullptr};
const GameDef noMissGame = {NoMiss, "Dont shoot without a Blok exploding!", 100, true, 0, false,
                            false, false, nullptr, nullptr, missed, OutcomeMissed,
                            OutcomeStatistics, nullptr};
const GameDef fixedTimerGame = {FixedTimer, "Get as many points as you can in 1 Minute", 100,
                                false, 60, true, false, false, nullptr, nullptr, outOfTime,
                                OutcomeOutOfTime, OutcomeOutOfTime, nullptr};
const GameDef relativeTimerGame = {RelativeTimer, "Survive for as long as possible!", 350, false,
                                   20, false, false, false, nullptr, nullptr, outOfTime,
                                   OutcomeOutOfTime, OutcomeStatistics, nullptr};
const GameDef multiPlayerGame = {MultiPlayer, "Compete with other players", 400, false, 0, false,
                                 false, true, nullptr, nullptr, turnsUsedUp,
                                 OutcomeMultiPlayer, OutcomeMultiPlayer, nullptr};
const GameDef demoGame = {MultiPlayer, "Compete with other players", 400, false, 0, false, false,
                          true, nullptr, nullptr, turnsUsedUp, OutcomeMultiPlayer,
                          OutcomeMultiPlayer, nullptr};

}  // namespace

const GameDef* menuGame(int32_t mode) {
    switch (mode) {
        case NoMiss: return &noMissGame;
        case FixedTimer: return &fixedTimerGame;
        case RelativeTimer: return &relativeTimerGame;
        case MultiPlayer: return &multiPlayerGame;
        default: return &freePlayGame;
    }
}

void runDemo() {
    // Held saves keep the demo out of the save, the records and the replays,
    // and put the player's own volume back afterwards.
    holdSaves();
    gs.demo = true;
    gs.playerCount = 2;
    gs.turnsLeft = 20;
    gs.computerSeats = 2;
    gs.computerSkill = Hard;
    settings.volume /= 3;
    applyVolume();
    runGame(demoGame);
    gs.demo = false;
    releaseSaves();
    applyVolume();
}

void hintFromPause() {
    showHint();
    resumeGame();
}

void startFreePlay() { runGame(freePlayGame); }
void startNoMiss() { runGame(noMissGame); }
void startFixedTimer() { runGame(fixedTimerGame); }
void startRelativeTimer() { runGame(relativeTimerGame); }
void startMultiPlayer() { runGame(multiPlayerGame); }

void advanceTurn() { takeRules(turnPassed(liveRules())); }

int timeBonus(int exploded) { return exploded - exploded / 5; }

void addTimeBonus() {
    int bonus = timeBonus(gs.lastShot.explodedCount);
    gs.countdown.fetch_add(bonus);
    gs.creditedTime += bonus;
    int score = gs.scores[gs.currentPlayer];
    if (score > records.relTimerHighScore && recordsOpen()) {
        records.relTimerHighScore = score;
        writeSaveFile();
    }
}
