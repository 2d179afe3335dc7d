/*
 * Runs one game from start to finish out of a GameSetup (what was chosen) and a GameDef (how that
 * kind of game behaves). runGame lends the def's panel, reset item, hint switch and recording
 * listener to the shared tables around playGame, which deals, starts the clock, loops once a frame
 * and shows the results. The pause functions act on the same gs and menus state: they set
 * gameAbandoned or menus.leaveRequested, and the loops notice it afterwards. Clock ticks arrive
 * only as a count in pendingClockTicks, either from a timer callback or from counted frames.
 */
#include "modes/modes.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "app/assets.h"
#include "app/replayfile.h"
#include "app/savefile.h"
#include "app/settings.h"
#include "engine/playinput.h"
#include "engine/render.h"
#include "engine/replay.h"
#include "core/coach.h"
#include "modes/computer.h"
#include "modes/results.h"
#include "platform/platform.h"
#include "ui/dialogs.h"
#include "ui/draw.h"
#include "ui/pages.h"

void doNothing() {}

// While this is null, pauseGame shows the page but runs no loop on it.
void (*pauseMenuLoop)() = nullptr;
int goalWatchLevel = 0;

void connectModeHooks() {
    // Both rows are indexed by the game mode, so their order has to follow the mode values; a
    // swapped entry would give one mode another's panel or after-shot hook.
    const ModeHooks table = {
        {doNothing, doNothing, doNothing, addTimeBonus, doNothing, doNothing},
        {drawStandardPanel, drawStandardPanel, drawPlayersPanel, drawTimerPanel, drawTimerPanel,
         drawNoMissPanel}};
    modeHooks = table;
    playHooks.pause = pauseGame;
    playHooks.showGoal = showGoal;
    playHooks.computerStep = computerStep;
}

namespace {

// Null when no timer runs: after a stop, while a replay supplies the ticks, or while frames are
// counted instead.
platform::TimerHandle clockTimer = nullptr;

// When the platform refuses a timer, the clock counts presented frames
// instead (30 a second), so a timed game still runs out.
bool frameClockFallback = false;
// The frame up to which whole seconds have already been turned into ticks.
uint64_t fallbackBase = 0;

void pollFallbackClock() {
    if (!frameClockFallback) return;
    // Moves on by 30 rather than to the present frame, so leftover frames count towards the next
    // second. From base 100 at frame 165 it gives two ticks, leaves the base at 160 and carries 5
    // frames over.
    while (platform::frameCount - fallbackBase >= 30) {
        fallbackBase += 30;
        pendingClockTicks.fetch_add(1);
    }
}

// The setup's options are the options while the game runs; the blok set's
// pictures follow.
void takeOptions(const GameSetup& setup) {
    settings.blokSpeedStep = setup.blokSpeedStep;
    // Any value other than 1 becomes set 2, so the setting ends up as one of the two sets.
    settings.blokSet = setup.blokSet == 1 ? 1 : 2;
    showBlokSet(settings.blokSet);
}

// The doors are still closed after the results, so the main page is drawn behind them before they
// open.
void endScreenForMenu() {
    menus.page = MainPage;
    menus.item = 0;
    drawMenuPage();
    openDoors();
    menus.item = 0;
}

}  // namespace

// Called by the timer, so it touches nothing but the atomic counter and leaves gs to the main
// thread.
uint32_t clockTick(uint32_t interval, void*) {
    // The main thread takes it off the clock at its next frame, where a
    // replay can note the frame.
    pendingClockTicks.fetch_add(1);
    // Handing the interval back asks for another tick after the same time, as SDL timer callbacks
    // do.
    return interval;
}

// Stops any clock first, so calling it twice cannot leave two timers ticking.
void startGameClock() {
    stopGameClock();
    // Noted before the playback test, so the clock's start is also told while a replay plays,
    // though no timer is made then.
    noteGameClock(true);
    // A replay brings its own ticks.
    if (playbackInUse()) return;
    clockTimer = platform::addTimer(1000, clockTick, nullptr);
    if (!clockTimer) {
        frameClockFallback = true;
        fallbackBase = platform::frameCount;
    }
}

// Can be called when no clock runs. Ticks already counted in pendingClockTicks stay there.
void stopGameClock() {
    if (clockTimer) platform::removeTimer(clockTimer);
    clockTimer = nullptr;
    frameClockFallback = false;
    noteGameClock(false);
}

// playGame passes here on each of its ways out, and quitToMenu calls it too. It sets endCode back
// to Running, so after quitToMenu the game loop has to leave on gameAbandoned, not on endCode.
void restoreIdleState() {
    gs.endCode = Running;
    gs.mode = FreePlay;
    // Takes a challenge's own hook out again; otherwise it would still be in the slot for the next
    // challenge whose def has none.
    modeHooks.afterShot[ChallengeMode] = doNothing;
    gs.rules.playerCount = 1;
    gs.rules.currentPlayer = 1;
    gs.computerSeats = 0;
    gs.hint = HintMark{};
    platform::dropFedButtons();
}

GameSetup menuSetup(int32_t mode) {
    GameSetup setup;
    setup.mode = mode;
    setup.blokSpeedStep = settings.blokSpeedStep;
    setup.blokSet = settings.blokSet == 1 ? 1 : 2;
    return setup;
}

// The numbers are passed on unchecked; playGame clamps the computer seats to the players at the
// table.
GameSetup multiPlayerSetup(int32_t players, int32_t turnLimit, int32_t computers, int32_t skill) {
    GameSetup setup = menuSetup(MultiPlayer);
    setup.players = players;
    setup.turnLimit = turnLimit;
    setup.computerSeats = computers;
    setup.computerSkill = skill;
    return setup;
}

namespace {

bool playGame(const GameSetup& setup, const GameDef& def);

}  // namespace

bool runGame(const GameSetup& setup, const GameDef& def) {
    // What the game lends from its def: back as they were however it ends.
    const bool ownPanel = def.statusPanel && setup.mode >= 0 && setup.mode < GameModeCount;
    // setup.mode indexes the table, which is why ownPanel also tests its range.
    const ModeHook panel = ownPanel ? modeHooks.statusPanel[setup.mode] : nullptr;
    if (ownPanel) modeHooks.statusPanel[setup.mode] = def.statusPanel;
    MenuItem& resetItem = menus.pages[PausePage].items[1];
    // A copy, because resetItem refers to the menu's own item and is overwritten below.
    const MenuItem reset = resetItem;
    if (def.resetAction) {
        resetItem.label = def.resetLabel;
        resetItem.action = def.resetAction;
    }
    gs.hintsOff = def.noHints;
    listenToRecording(def.witness);
    bool ended = playGame(setup, def);
    gs.hintsOff = false;
    listenToRecording(nullptr);
    if (ownPanel) modeHooks.statusPanel[setup.mode] = panel;
    if (def.resetAction) resetItem = reset;
    return ended;
}

namespace {

// Returns true only for a game that ran to its own end, including one played back for verifying.
// Declined, demo, abandoned and left-playback games return false after restoring the idle state.
bool playGame(const GameSetup& setup, const GameDef& def) {
    gameAbandoned = false;
    gs.hintsUsed = 0;
    noteRecordsAtStart();
    takeOptions(setup);

    gs.mode = setup.mode;
    if (def.hook) modeHooks.afterShot[ChallengeMode] = def.hook;
    if (def.clockStart > 0) {
        gs.countdown.store(def.clockStart);
        // The starting seconds count towards the time survived; addTimeBonus adds to it and the
        // longest-time record is taken from it.
        if (setup.mode == RelativeTimer) gs.creditedTime = def.clockStart;
    } else {
        // Nothing shows them, but a replay's check values count them.
        gs.countdown.store(0);
        gs.creditedTime = 0;
    }
    if (def.newTrack) playRandomTrack();

    // While a replay plays, the setup's own seed and resumed state are ignored and the seed comes
    // from gameSeed().
    const bool shared = setup.fixedSeed && !playbackInUse();
    const bool resumed = setup.resume && !playbackInUse();
    uint64_t seed = 0;
    if (resumed) {
        gs.rules = setup.resumeState;
    } else {
        if (shared) gs.rules.board = startUpState().board;
        // gameSeed() is called even when its result is dropped for setup.seed, so anything else it
        // does still happens.
        seed = shared ? (gameSeed(), setup.seed) : gameSeed();
        gs.rules = gameDealt(seeded(gs.rules, seed), def.multiPlayer ? setup.players : 1,
                             def.multiPlayer ? setup.turnLimit : 0);
    }
    freshBoardView();
    gs.endCode = Running;
    gs.goalText = def.goalText;
    // Computers take at most every seat.
    gs.computerSeats = def.multiPlayer ? std::clamp(setup.computerSeats, 0, gs.rules.playerCount) : 0;
    if (def.multiPlayer) gs.computerSkill = setup.computerSkill;

    closeDoors(MainPage);
    // A challenge's outcomeIfReached doubles as its level number, which finds the replay to offer.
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
        // Only 1 goes on to play; 2 also leaves the level in goalWatchLevel, so the caller can
        // tell it from a plain refusal.
        if (answer != 1) {
            if (answer == 2) goalWatchLevel = level;
            restoreIdleState();
            return false;
        }
    }
    renderGameFrame();
    openDoors();

    if (def.multiPlayer && !resumed) gs.rules = firstPlayerDrawn(gs.rules);
    // Has to follow the deal, because the computers' generator is seeded from gs.rules.board.
    computerGameStart();
    refillBackdrop(def.particles);
    if (def.clockStart > 0) startGameClock();
    gs.startSeconds = platform::wallSeconds();
    if (def.clockStart > 0 && def.resetClockAfterStart) gs.countdown.store(def.clockStart);
    beginPlay(def.challenge ? setup.level : 0, seed);
    if (def.multiPlayer && !gs.demo && !resumed) {
        renderGameFrame();
        char text[40];
        std::snprintf(text, sizeof text, "Player %i goes first", (int)gs.rules.currentPlayer);
        showOk(text);
    }

    bool leftPlayback = false;
    while (gs.endCode == Running) {
        if (playbackLeaving()) {
            leftPlayback = true;
            break;
        }
        if (def.inputStep)
            def.inputStep();
        else
            playInputStep();
        // quitToMenu may have shown the main page during the input step; another game frame would
        // be drawn over it.
        if (gameAbandoned) break;
        renderGameFrame();
        presentFrame();
        pollFallbackClock();
        if (def.failed && def.failed()) gs.endCode = Stopped;
        // Tested last and so overwrites Stopped: a game both lost and won in the same frame counts
        // as Reached.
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
    if (setup.mode == RelativeTimer && gs.creditedTime > records.longestRelTime && recordsOpen()) {
        records.longestRelTime = gs.creditedTime;
        writeSaveFile();
    }
    endPlay(gs.endCode);
    // A replay played only to verify it needs no results or doors; endPlay has already run.
    if (playbackVerifying()) {
        restoreIdleState();
        return true;
    }
    closeDoors(MainPage);
    showResults(gs.endCode == Reached ? def.outcomeIfReached : def.outcomeOtherwise);
    // Comes after showResults, since it resets the endCode that picks the outcome.
    restoreIdleState();
    if (def.endScreen) {
        def.endScreen();
        openDoors();
    } else {
        endScreenForMenu();
    }
    return true;
}

}  // namespace

// The clock stops before anything else, so time on the pause page is not played time. It is
// resumeGame that starts it again, not this function.
void pauseGame() {
    stopGameClock();
    writeSaveFile();
    // "Show Hint" is the page's last item: a game with no hints leaves it out.
    menus.pages[PausePage].lastIndex = gs.hintsOff ? 3 : 4;
    showMenuPage(PausePage);
    // Runs the page from inside the game; resumeGame and quitToMenu ask it to end through
    // menus.leaveRequested.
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
    // Last, so closing and opening the doors costs no game time.
    startGameClock();
}

// Deals again from the present state and leaves the countdown as it stands.
void resetGame() {
    gs.rules = dealt(gs.rules);
    freshBoardView();
    resumeGame();
}

// Does not end the game itself: it sets the flag, and playGame stops its clock and recording when
// it sees it.
void quitToMenu() {
    showMenuPage(MainPage);
    gameAbandoned = true;
    restoreIdleState();
    menus.leaveRequested = 1;
}

bool missed() { return gs.rules.missPenalty > 0; }
// A clock at exactly 0 still plays on. Started at 20 with no bonus, it runs out on its 21st tick.
bool outOfTime() { return gs.countdown.load() < 0; }

namespace {

bool turnsUsedUp() { return gs.rules.turnsLeft <= 0; }

// goal, particles, new track, clock, reset clock, challenge, multi-player,
// hook, failed, succeeded, outcome if reached, otherwise, end screen (the main page).
const GameDef freePlayGame = {"Have Fun!", 100, false, 0, false, false, false,
                              nullptr, nullptr, nullptr, OutcomeStatistics, OutcomeStatistics, nullptr};
// missed stands in the succeeded column, so a miss ends this game as Reached and shows
// OutcomeMissed.
const GameDef noMissGame = {"Dont shoot without a Blok exploding!", 100, true, 0, false,
                            false, false, nullptr, nullptr, missed, OutcomeMissed,
                            OutcomeStatistics, nullptr};
const GameDef fixedTimerGame = {"Get as many points as you can in 1 Minute", 100,
                                false, 60, true, false, false, nullptr, nullptr, outOfTime,
                                OutcomeOutOfTime, OutcomeOutOfTime, nullptr};
const GameDef relativeTimerGame = {"Survive for as long as possible!", 350, false,
                                   20, false, false, false, nullptr, nullptr, outOfTime,
                                   OutcomeOutOfTime, OutcomeStatistics, nullptr};
const GameDef multiPlayerGame = {"Compete with other players", 400, false, 0, false,
                                 false, true, nullptr, nullptr, turnsUsedUp,
                                 OutcomeMultiPlayer, OutcomeMultiPlayer, nullptr};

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

bool playMenuGame(const GameSetup& setup) { return runGame(setup, *menuGame(setup.mode)); }

void runDemo() {
    // Held saves keep the demo out of the save, the records and the replays,
    // and put the player's own volume back afterwards.
    holdSaves();
    // With this set, playGame skips the turn-order dialog and returns before the results.
    gs.demo = true;
    settings.volume /= 3;
    applyVolume();
    playMenuGame(multiPlayerSetup(2, 20, 2, Hard));
    gs.demo = false;
    releaseSaves();
    // The saved volume is back in the settings only after releaseSaves, so it is applied after
    // that.
    applyVolume();
}

// The marks are set first, so the frame resumeGame draws behind the doors can already show them.
void hintFromPause() {
    showHint();
    resumeGame();
}

void startFreePlay() { playMenuGame(menuSetup(FreePlay)); }
void startNoMiss() { playMenuGame(menuSetup(NoMiss)); }
void startFixedTimer() { playMenuGame(menuSetup(FixedTimer)); }
void startRelativeTimer() { playMenuGame(menuSetup(RelativeTimer)); }

// Whole-number division: 4 bloks give 4 seconds, 5 also give 4, and 12 give 10.
int timeBonus(int exploded) { return exploded - exploded / 5; }

// The after-shot hook of the relative timer. The bonus goes to the running clock and to
// creditedTime alike, so the time survived includes it.
void addTimeBonus() {
    int bonus = timeBonus(gs.lastShot.explodedCount);
    gs.countdown.fetch_add(bonus);
    gs.creditedTime += bonus;
    int score = gs.rules.scores[gs.rules.currentPlayer];
    // Written at once during play, so a record score stands even if the game is abandoned later.
    if (score > records.relTimerHighScore && recordsOpen()) {
        records.relTimerHighScore = score;
        writeSaveFile();
    }
}
