#include "engine/replay.h"

#include <SDL.h>
#include <cstdio>
#include <cstring>

#include "app/savefile.h"
#include "app/settings.h"
#include "engine/gamestate.h"
#include "engine/render.h"
#include "core/checkvalue.h"
#include "core/rules.h"
#include "platform/buildinfo.h"
#include "platform/buttons.h"
#include "platform/desktop.h"
#include "platform/platform.h"

std::atomic<int32_t> pendingClockTicks{0};
ShotBests gameBests;
std::vector<GameShot> gameShots;

namespace {

struct Recording {
    bool active = false;
    uint64_t startFrame = 0;
    int32_t pollFrame = -1;
    int32_t emptyPolls = 0;
    Records recordsBefore;
    Replay replay;
};
Recording rec;
RecordingListener listener = nullptr;

struct Playback {
    bool loaded = false;   // the next game plays it
    bool active = false;   // it is playing now
    bool verifying = false;
    bool leaving = false;
    bool reviewAsked = false;  // X from the viewer: leave, then review the game
    bool ended = false;
    uint64_t startFrame = 0;
    int32_t pollFrame = -1;
    int32_t emptyPolls = 0;
    size_t nextEvent = 0;
    size_t nextTick = 0;
    int32_t badFrame = -1;
    int32_t endFrame = -1;
    int32_t lastStartFrame = -1;  // the frame the last START went down while leaving
    Replay replay;
    // What the game played back did, taken at its end.
    ReplayHeader outcome;
    ShotBests bests;
    int32_t creditedTime = 0;
    // The clock held to the frames it ran: ticks taken so far, the frames of
    // the clock's current run, the least ticks of its runs before, and the
    // first check frame where it fell behind.
    int32_t ticksTaken = 0;
    int32_t runFrames = 0;
    int32_t ticksOwed = 0;
    int32_t clockBehindAt = -1, clockTicksThen = 0, clockLeastThen = 0;
};
Playback play;
// The game clock's timer runs (it stops on the pause page); a replay notes
// it too, though its ticks come from the file.
bool clockRunning = false;

int32_t frameOfPlay(uint64_t start) { return (int32_t)(platform::frameCount - start); }

void mismatch(int32_t frame) {
    if (play.badFrame < 0) play.badFrame = frame;
    // A game gone astray shows nothing worth checking further.
    if (play.verifying) play.leaving = true;
}

// ---- The frame hook: clock ticks and check values ----

void onFrame() {
    applyClockTicks();
    if (rec.active) {
        int32_t f = frameOfPlay(rec.startFrame);
        bool point = f > 0 && f % ReplayCheckFrames == 0;
        if (point) rec.replay.checks.push_back(gameCheckValue());
        if (listener) listener(rec.replay, f, point ? RecordingCheckPoint : RecordingFrame);
    } else if (play.active) {
        int32_t f = frameOfPlay(play.startFrame);
        const ReplayHeader& h = play.replay.header;
        if (clockRunning) ++play.runFrames;
        if (f > 0 && f % ReplayCheckFrames == 0 && f <= h.frames) {
            size_t i = (size_t)(f / ReplayCheckFrames - 1);
            if (gameCheckValue() != play.replay.checks[i]) mismatch(f);
            // A clock that ran slower than its frames was held back: the
            // countdown's ticks are the file's word, so they are checked here.
            int32_t least = play.ticksOwed + leastClockTicks(play.runFrames);
            if (play.ticksTaken < least && play.clockBehindAt < 0) {
                play.clockBehindAt = f;
                play.clockTicksThen = play.ticksTaken;
                play.clockLeastThen = least;
            }
        }
        // The recording ended here; a game that plays on has gone astray.
        if (f > h.frames) {
            mismatch(h.frames);
            play.leaving = true;
        }
    }
}

// ---- Recording the buttons ----

int eventCode(const SDL_Event& e) {
    switch (e.type) {
        case SDL_JOYBUTTONDOWN:
        case SDL_JOYBUTTONUP:
            // The console's buttons and the desktop's hint key.
            if (e.jbutton.button > BtnHint) return -1;
            // H where there are no hints does nothing; played back, it would.
            if (e.jbutton.button == BtnHint && gs.hintsOff) return -1;
            return e.jbutton.button | (e.type == SDL_JOYBUTTONDOWN ? ReplayDown : 0);
        case SDL_ACTIVEEVENT: return platform::focusLost(e) ? ReplayFocusLost : -1;
        case SDL_QUIT: return ReplayQuit;
        default: return -1;
    }
}

void seen(const SDL_Event* e) {
    int32_t f = frameOfPlay(rec.startFrame);
    if (f != rec.pollFrame) {
        rec.pollFrame = f;
        rec.emptyPolls = 0;
    }
    if (!e) {
        ++rec.emptyPolls;
        return;
    }
    // What the game does nothing with is left out; it changes nothing on playback.
    int code = eventCode(*e);
    if (code < 0) return;
    rec.replay.events.push_back(ReplayEvent{f, rec.emptyPolls, (uint8_t)code});
}

// ---- Playing the buttons back ----

SDL_Event eventFor(uint8_t code) {
    SDL_Event e;
    std::memset(&e, 0, sizeof e);
    if (code == ReplayQuit) {
        e.type = SDL_QUIT;
    } else if (code == ReplayFocusLost) {
        e.type = SDL_ACTIVEEVENT;
        e.active.type = SDL_ACTIVEEVENT;
        e.active.gain = 0;
        e.active.state = SDL_APPINPUTFOCUS;
    } else {
        bool down = (code & ReplayDown) != 0;
        e.type = down ? SDL_JOYBUTTONDOWN : SDL_JOYBUTTONUP;
        e.jbutton.type = e.type;
        e.jbutton.which = 0;
        e.jbutton.button = (Uint8)(code & 0x7f);
        e.jbutton.state = down ? SDL_PRESSED : SDL_RELEASED;
    }
    return e;
}

int feed(SDL_Event* event) {
    int32_t f = frameOfPlay(play.startFrame);
    if (f != play.pollFrame) {
        play.pollFrame = f;
        play.emptyPolls = 0;
    }
    if (play.leaving) {
        // START now and then: it closes a dialog, leaves the Options page and
        // returns from the pause page, so whatever screen the game is on hands
        // back to the game loop, which then stops. Not more often: the way
        // back from the pause page takes frames, and a START waiting at its
        // end would pause again instead of letting play's loop see the end.
        if (play.lastStartFrame >= 0 && f - play.lastStartFrame < 60) return 0;
        play.lastStartFrame = f;
        *event = eventFor((uint8_t)((int)BtnStart | (int)ReplayDown));
        return 1;
    }
    // Not a button: the game it was recorded from had no hints.
    if (play.nextEvent < play.replay.events.size() && play.replay.events[play.nextEvent].code == ReplayHintsOff) {
        gs.hintsOff = true;
        ++play.nextEvent;
    }
    if (play.nextEvent < play.replay.events.size()) {
        const ReplayEvent& e = play.replay.events[play.nextEvent];
        if (e.frame < f || (e.frame == f && e.polls <= play.emptyPolls)) {
            ++play.nextEvent;
            *event = eventFor(e.code);
            return 1;
        }
    }
    ++play.emptyPolls;
    return 0;
}

void live(const SDL_Event& e) {
    // Checking a replay, nobody is watching.
    if (play.verifying) return;
    if (e.type == SDL_QUIT) {
        play.leaving = true;
    } else if (e.type == SDL_JOYBUTTONDOWN || e.type == SDL_JOYBUTTONUP) {
        bool down = e.type == SDL_JOYBUTTONDOWN;
        if (e.jbutton.button == BtnR) platform::framesPerWait = down ? 4 : 1;
        if (e.jbutton.button == BtnStart && down) play.leaving = true;
        if (e.jbutton.button == BtnX && down) play.leaving = play.reviewAsked = true;
    }
}

void stopFeeding() {
    platform::inputTap = platform::InputTap{};
    platform::framesPerWait = 1;
}

// ---- Keeping ----

int32_t* recordField(Records& r, int i) {
    int32_t* fields[8] = {&r.overallHighScore, &r.bestShotScore,  &r.longestRelTime,  &r.noMissHighScore,
                          &r.mostSetsInShot,   &r.mostBloksInShot, &r.relTimerHighScore, &r.fixedTimerHighScore};
    return fields[i];
}

// A completed level beats a failed one, then the higher score, then fewer shots.
bool betterChallengeGame(const ReplayHeader& a, const ReplayHeader& b) {
    bool doneA = a.result == ReplayReached, doneB = b.result == ReplayReached;
    if (doneA != doneB) return doneA;
    if (a.scores[0] != b.scores[0]) return a.scores[0] > b.scores[0];
    return a.shots < b.shots;
}

void keep(const std::string& path, const Replay& replay) {
    int error = 0;
    static bool reported = false;
    if (!writeReplayFile(path.c_str(), replay, &error) && !reported) {
        reported = true;
        std::fprintf(stderr, "troka: cannot keep the replay %s: %s\n", path.c_str(), std::strerror(error));
    }
}

void keepRecording() {
    const Replay& r = rec.replay;
    if (!prepareReplayFolder()) return;
    keep(lastReplayPath(), r);
    Records before = rec.recordsBefore;
    for (int i = 0; i < 8; ++i)
        if (*recordField(records, i) > *recordField(before, i)) keep(recordReplayPath(i), r);
    if (r.header.level > 0) {
        Replay best;
        char why[160];
        std::string path = levelReplayPath(r.header.level);
        if (!readReplayFile(path.c_str(), &best, why, sizeof why) || betterChallengeGame(r.header, best.header))
            keep(path, r);
    }
    syncFolder(replayFolder().c_str());
}

void fillOutcome(ReplayHeader& h, int32_t result, int32_t frames) {
    for (int i = 0; i < 6; ++i) h.scores[i] = gs.rules.scores[i + 1];
    h.shots = gs.rules.stats.shotsFired;
    h.destroyed = gs.rules.stats.destroyedTotal;
    int32_t end = result == ReplayAbandoned ? platform::wallSeconds() : gs.endSeconds;
    h.seconds = end - gs.startSeconds < 0 ? 0 : end - gs.startSeconds;
    h.result = result;
    h.hintsUsed = gs.hintsUsed;
    h.frames = frames;
}

constexpr int32_t FramesPerSecond = 30;

// The longest a game of these frames can honestly have taken: twice its frames
// at 30 a second (a machine that fell behind), and a second for the whole
// seconds at either end. A shorter time is not caught: the test recordings'
// clock stands still and says 0.
int32_t longestSeconds(int32_t frames) {
    return 2 * ((frames + FramesPerSecond - 1) / FramesPerSecond) + 1;
}

// The first value of the header's outcome that the played game does not bear
// out, in words; empty when every one does.
void judgeClaims(const ReplayHeader& h, const PlaybackVerdict& v, char* out, size_t size) {
    static const char* const results[4] = {"?", "stopped", "reached", "abandoned"};
    auto resultName = [](int32_t r) { return r >= 1 && r <= 3 ? results[r] : results[0]; };
    out[0] = 0;
    for (int i = 0; i < 6; ++i) {
        if (h.scores[i] == v.scores[i]) continue;
        if (h.players > 1 || i > 0)
            std::snprintf(out, size, "the header claims a score of %d for player %d, the game made %d",
                          (int)h.scores[i], i + 1, (int)v.scores[i]);
        else
            std::snprintf(out, size, "the header claims a score of %d, the game made %d", (int)h.scores[i],
                          (int)v.scores[i]);
        return;
    }
    if (h.shots != v.shots)
        std::snprintf(out, size, "the header claims %d shots, the game made %d", (int)h.shots, (int)v.shots);
    else if (h.destroyed != v.destroyed)
        std::snprintf(out, size, "the header claims %d bloks destroyed, the game destroyed %d", (int)h.destroyed,
                      (int)v.destroyed);
    else if (h.seconds != v.seconds)
        std::snprintf(out, size, "the header claims a time of %d seconds, the game's %d frames allow at most %d",
                      (int)h.seconds, (int)h.frames, (int)longestSeconds(h.frames));
    else if (h.hintsUsed != v.hintsUsed)
        std::snprintf(out, size, "the header claims %d hints used, the game used %d", (int)h.hintsUsed,
                      (int)v.hintsUsed);
    else if (h.result != v.result)
        std::snprintf(out, size, "the header claims a result of %d (%s), the game's was %d (%s)", (int)h.result,
                      resultName(h.result), (int)v.result, resultName(v.result));
}

}  // namespace

void noteShot(const RulesState& before, ShooterSide side, int32_t position) {
    // A fresh board that started the count again (Reset Game) starts the
    // review again too: it covers the shots the results count.
    if (before.stats.shotsFired == 0) gameShots.clear();
    gameShots.push_back(GameShot{before, side, position});
}

void noteShotBests(int32_t points, int32_t sets, int32_t bloks) {
    // As the records themselves: nothing once a hint was taken.
    if (!recordsOpen()) return;
    if (points > gameBests.points) gameBests.points = points;
    if (sets > gameBests.sets) gameBests.sets = sets;
    if (bloks > gameBests.bloks) gameBests.bloks = bloks;
}

void noteGameClock(bool running) {
    if (clockRunning && !running) {
        play.ticksOwed += leastClockTicks(play.runFrames);
        play.runFrames = 0;
    }
    clockRunning = running;
}

void applyClockTicks() {
    int32_t n = 0;
    if (play.active) {
        int32_t f = frameOfPlay(play.startFrame);
        const std::vector<ReplayTick>& ticks = play.replay.ticks;
        while (play.nextTick < ticks.size() && ticks[play.nextTick].frame <= f) n += ticks[play.nextTick++].count;
        pendingClockTicks.store(0);
        play.ticksTaken += n;
    } else {
        n = pendingClockTicks.exchange(0);
    }
    if (n == 0) return;
    gs.countdown.fetch_sub(n);
    if (rec.active) {
        int32_t f = frameOfPlay(rec.startFrame);
        std::vector<ReplayTick>& ticks = rec.replay.ticks;
        if (!ticks.empty() && ticks.back().frame == f)
            ticks.back().count += n;
        else
            ticks.push_back(ReplayTick{f, n});
    }
}

namespace {
uint8_t boardBeforeDeal[10][10];
}  // namespace

uint64_t gameSeed() {
    if (play.loaded) {
        for (int c = 0; c < BoardSize; ++c)
            for (int r = 0; r < BoardSize; ++r) gs.rules.board.kind[c][r] = play.replay.header.previousBoard[c][r];
        return play.replay.header.seed;
    }
    for (int c = 0; c < BoardSize; ++c)
        for (int r = 0; r < BoardSize; ++r) {
            BlokType k = gs.rules.board.kind[c][r];
            boardBeforeDeal[c][r] = (uint8_t)(k >= 0 && k <= 6 ? k : 0);
        }
    return freshGameSeed();
}

uint32_t gameCheckValue() {
    const HeldDirections& held = gs.input.held;
    const PlayMoment m{held.up,         held.down,           held.left,
                       held.right,      (int32_t)held.frames, (int32_t)gs.shooter.side,
                       gs.shooter.position, gs.countdown.load(), gs.creditedTime};
    return playCheckValue(gs.rules, m);
}

void beginPlay(int32_t level, uint64_t seed) {
    pendingClockTicks.store(0);
    gameBests = ShotBests{};
    gameShots.clear();
    platform::frameHook = onFrame;
    if (play.loaded) {
        const ReplayHeader& h = play.replay.header;
        play.loaded = false;
        play.active = true;
        play.startFrame = platform::frameCount;
        gs.computerSeats = h.computerSeats;
        gs.computerSkill = h.computerSkill;
        platform::inputTap = platform::InputTap{};
        platform::inputTap.feed = feed;
        platform::inputTap.live = live;
        return;
    }
    rec = Recording{};
    if (savesHeld()) return;
    rec.active = true;
    rec.startFrame = platform::frameCount;
    rec.recordsBefore = records;
    ReplayHeader& h = rec.replay.header;
    h.rulesVersion = RulesVersion;
    std::snprintf(h.gameVersion, sizeof h.gameVersion, "%s", TROKA_VERSION);
    h.mode = gs.mode;
    h.level = level;
    h.seed = seed;
    h.players = gs.rules.playerCount;
    h.turnLimit = gs.rules.turnsLeft;
    h.computerSeats = gs.computerSeats;
    h.computerSkill = gs.computerSkill;
    h.blokSpeedStep = effectiveSpeedStep();
    h.blokSet = settings.blokSet == 1 ? 1 : 2;
    h.date = platform::wallSeconds();
    std::memcpy(h.previousBoard, boardBeforeDeal, sizeof h.previousBoard);
    if (gs.hintsOff) rec.replay.events.push_back(ReplayEvent{0, 0, ReplayHintsOff});
    platform::inputTap = platform::InputTap{};
    platform::inputTap.seen = seen;
}

void endPlay(int32_t result) {
    platform::frameHook = nullptr;
    if (play.active) {
        int32_t f = frameOfPlay(play.startFrame);
        const ReplayHeader& h = play.replay.header;
        play.active = false;
        // Its own buttons ended it, however the header says it ended.
        play.ended = result != ReplayAbandoned || h.result == ReplayAbandoned || !play.leaving;
        play.endFrame = f;
        if (f != h.frames) mismatch(f < h.frames ? f : h.frames);
        else if (gameCheckValue() != play.replay.checks.back()) mismatch(f);
        // The result is one of the header's claims, judged with the others.
        fillOutcome(play.outcome, result, f);
        play.bests = gameBests;
        // Longest Relative Timer is set only by a game that ends without hints.
        if (h.mode == RelativeTimer && result != ReplayAbandoned && recordsOpen())
            play.creditedTime = gs.creditedTime;
        // The results show the time the recorded game took.
        gs.endSeconds = gs.startSeconds + h.seconds;
        stopFeeding();
        return;
    }
    if (!rec.active) return;
    rec.active = false;
    platform::inputTap = platform::InputTap{};
    Replay& r = rec.replay;
    int32_t frames = frameOfPlay(rec.startFrame);
    if (frames > ReplayMaxFrames) return;
    // The end's own check value closes the list.
    r.checks.resize((size_t)(frames / ReplayCheckFrames));
    r.checks.push_back(gameCheckValue());
    fillOutcome(r.header, result, frames);
    if (listener) listener(r, frames, RecordingEnd);
    keepRecording();
    r = Replay{};
}

void listenToRecording(RecordingListener l) { listener = l; }

void loadPlayback(const Replay& replay, bool verifying) {
    play = Playback{};
    play.replay = replay;
    play.loaded = true;
    play.verifying = verifying;
}

bool playbackInUse() { return play.loaded || play.active; }
bool playbackVerifying() { return play.verifying; }

bool playbackLeaving() { return play.active && play.leaving; }

bool playbackReviewAsked() { return play.reviewAsked; }

void unloadPlayback() {
    if (play.active) stopFeeding();
    platform::frameHook = nullptr;
    play = Playback{};
}

PlaybackVerdict playbackVerdict() {
    PlaybackVerdict v{};
    const ReplayHeader& h = play.replay.header;
    const ReplayHeader& o = play.outcome;
    v.ended = play.ended;
    v.badFrame = play.badFrame;
    for (int i = 0; i < 6; ++i) v.scores[i] = o.scores[i];
    v.shots = o.shots;
    v.destroyed = o.destroyed;
    v.seconds = h.seconds <= longestSeconds(o.frames) ? h.seconds : o.frames / FramesPerSecond;
    v.result = o.result;
    v.hintsUsed = o.hintsUsed;
    v.bests = play.bests;
    v.creditedTime = play.creditedTime;
    if (v.ended && v.badFrame < 0) judgeClaims(h, v, v.claim, sizeof v.claim);
    if (v.ended && v.badFrame < 0 && !v.claim[0] && play.clockBehindAt >= 0)
        std::snprintf(v.claim, sizeof v.claim, "the clock went down %d seconds by frame %d, its frames ask at least %d",
                      (int)play.clockTicksThen, (int)play.clockBehindAt, (int)play.clockLeastThen);
    v.matched = v.ended && v.badFrame < 0 && !v.claim[0];
    return v;
}
