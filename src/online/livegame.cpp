/*
 * Keeps the board in step with the server during an online game. Events go from the stream into
 * driver.queue and are played in order: the player's own shot, already fired by ownFire, is only
 * confirmed, while other shots are fired on the board and checked in toldFired. networkStep runs
 * once a frame and each step returns early when it has to wait, so progress lives in driver's
 * flags. A shot that does not fit stops the stream and the queue through wantReload until
 * reloadStep has rebuilt the game.
 */
#include "online/live.h"

#include <algorithm>
#include <cstdio>

#include "app/controls.h"
#include "core/checkvalue.h"
#include "engine/gamestate.h"
#include "engine/render.h"
#include "engine/shot.h"
#include "modes/computer.h"
#include "online/answers.h"
#include "online/state.h"
#include "platform/net.h"
#include "platform/platform.h"

Driver driver;
OnlineGameReport gameReport;

namespace {

std::string doesNotAnswer() { return "The server at " + online.server + " does not answer"; }

// The told shot stops short; the driver's presses are dropped.
void stopTelling() {
    // The shot may be half walked, so presses already fed and held directions go too; left over,
    // they could move the shooter on the rebuilt board.
    driver.telling = false;
    computerForgetTold();
    platform::dropFedButtons();
    gs.input.held = HeldDirections{};
}

void reloadStep() {
    if (!driver.reloadWanted) return;
    if (!driver.get.handle && driver.get.status != CallWaiting) {
        if (driver.reloadRetry > 0) {
            --driver.reloadRetry;
            return;
        }
        callStart(driver.get, "GET", "/api/games/" + driver.code);
    }
    if (!callOver(driver.get)) return;
    // Copied out and cleared, so that a retry starts a new request instead of reading this answer
    // again.
    OnlineCall got = driver.get;
    driver.get = OnlineCall{};
    GameInfo info;
    OnlineRebuild r;
    if (got.status == CallOk && !parseGameInfo(got.body, &info)) callNotUnderstood(got, "the game");
    if (got.status != CallOk) {
        showGameLine(got.line, false);
        // Failures one to four wait 60, 120, 180 and 240 frames before the next request; the fifth
        // gives up.
        if (++driver.reloadTries >= ReloadGiveUpTries) {
            // Nothing more is taken from this server; the board stays as it is.
            driver.reloadWanted = false;
            driver.trusted = false;
            return;
        }
        driver.reloadRetry = RetryFrames * driver.reloadTries;
        return;
    }
    driver.reloadWanted = false;
    // Work in progress belongs to the old board. If the server did take the player's pending shot,
    // it comes back in the history and is played from there.
    stopTelling();
    driver.ownPending = false;
    if (!takeGame(info, &r)) {
        showGameLine(r.fault, true);
        driver.trusted = false;
        return;
    }
    driver.reloadTries = 0;
    driver.trusted = true;
    // takeGame has set lastReceived by now, which openStream passes on; opened earlier, the stream
    // would go on from the old place.
    gs.rules = r.state;
    freshBoardView();
    openStream();
}

void postStep() {
    if (!driver.ownPending || driver.postAccepted) return;
    if (!driver.posting) {
        // From 60 the count lets the shot out on the 60th call; 0 sends it at once.
        if (driver.postRetry > 0 && --driver.postRetry > 0) return;
        callStart(driver.post, "POST", "/api/games/" + driver.code + "/shots",
                  shotBody(driver.ownShot, driver.ownSide, driver.ownPosition), "application/json", true);
        driver.posting = true;
    }
    if (!callOver(driver.post)) return;
    driver.posting = false;
    if (driver.post.status == CallOk) {
        // Accepted: its event confirms it on the board (the server's word).
        driver.post = OnlineCall{};
        driver.postAccepted = true;
        return;
    }
    // Busy or out of storage for now: the same shot again shortly.
    bool later = driver.post.httpStatus == 429 || driver.post.httpStatus >= 500;
    if (driver.post.status == CallRefused && !later) {
        // Other refusals are final. The shot is already on this board, and the reload is what
        // takes it off.
        std::string why = "The server refused the shot: " + driver.post.line;
        driver.post = OnlineCall{};
        driver.ownPending = false;
        wantReload(why);
        return;
    }
    // No answer (or not yet): the same shot again later, which the server plays once.
    showGameLine(driver.post.line, false);
    driver.post = OnlineCall{};
    driver.postRetry = RetryFrames;
}

bool isShot(const GameEvent& e) { return e.type == "shot" || e.type == "timeout"; }

// A check value the board does not bear out: shown, logged, and the stream
// is no longer believed.
void checkDiffers(const GameEvent& e) {
    char line[120];
    std::snprintf(line, sizeof line, "The server's game differs from this one at shot %lld", (long long)e.shot + 1);
    showGameLine(line, true);
    // No reason is passed, as it would replace the line just shown.
    wantReload("");
}

}  // namespace

void showGameLine(const std::string& line, bool toLog) {
    driver.line = line;
    driver.lineFrames = LineFrames;
    gameReport.lines.push_back(line);
    if (toLog) std::fprintf(stderr, "troka: online game %s: %s\n", driver.code.c_str(), line.c_str());
}

std::string seatName(int seat) {
    if (seat >= 1 && seat <= 6 && !driver.info.names[seat].empty()) return driver.info.names[seat];
    return "Player " + std::to_string(seat);
}

void openStream() {
    if (driver.stream) platform::netCloseStream(driver.stream);
    driver.stream = platform::netOpenStream(online.server + "/api/games/" + driver.code + "/events", driver.lastReceived);
    driver.streamDown = false;
}

void closeStream() {
    if (driver.stream) platform::netCloseStream(driver.stream);
    driver.stream = 0;
}

void noteSeen(int64_t n) {
    if (n > onlineSeen(driver.code)) noteOnlineSeen(driver.code, n);
    gameReport.lastShown = std::max(gameReport.lastShown, n);
}

// The game as the server has it: the board at what the player had seen, the
// rest queued to be played.
bool takeGame(const GameInfo& info, OnlineRebuild* r) {
    driver.info = info;
    if (!rebuildOnlineGame(info, onlineSeen(driver.code), r)) return false;
    driver.queue.clear();
    // With r->applied at 9 and a history up to 12, events 10 to 12 are queued and lastReceived
    // becomes 12.
    for (const GameEvent& e : info.history)
        if (e.n > r->applied) driver.queue.push_back(e);
    driver.lastReceived = info.history.empty() ? 0 : info.history.back().n;
    return true;
}

void wantReload(const std::string& why) {
    if (!why.empty()) showGameLine(why, false);
    driver.reloadWanted = true;
    // The next reloadStep may ask at once. reloadTries is left alone, so failures add up until a
    // reload succeeds.
    driver.reloadRetry = 0;
    closeStream();
}

void streamStep() {
    if (!driver.stream) return;
    std::string error;
    bool connected = platform::netStreamConnected(driver.stream, &error);
    // streamDown makes the line appear once per outage. When the stream is back, the line is
    // hidden only if no other has replaced it.
    if (!connected && !error.empty() && !driver.streamDown) {
        driver.streamDown = true;
        showGameLine(doesNotAnswer(), false);
    }
    if (connected && driver.streamDown) {
        driver.streamDown = false;
        if (driver.line == doesNotAnswer()) driver.lineFrames = 0;
    }
    platform::NetEvent ev;
    while (driver.stream && platform::netNextEvent(driver.stream, &ev)) {
        GameEvent e;
        if (!parseEvent(ev.data, &e)) {
            std::fprintf(stderr, "troka: online game %s: an event not understood: %s\n", driver.code.c_str(),
                         ev.data.substr(0, 200).c_str());
            wantReload("The server's answer was not understood");
            return;
        }
        // With lastReceived at 12, an event numbered 12 or less is dropped, so no shot is queued
        // twice.
        if (e.n <= driver.lastReceived) continue;
        driver.lastReceived = e.n;
        driver.queue.push_back(e);
    }
}

void queueStep() {
    // An event is popped once it is dealt with. The early returns leave it at the front, to be
    // tried next frame, finished by toldFired or cleared by takeGame.
    while (!driver.queue.empty() && !driver.telling && !driver.reloadWanted) {
        GameEvent& e = driver.queue.front();
        if (e.type == "join") {
            if (e.seat >= 1 && e.seat <= 6) driver.info.names[e.seat] = e.name;
        } else if (e.type == "replaced") {
            if (e.seat >= 1 && e.seat <= 6) driver.info.computer[e.seat] = true;
            showGameLine(seatName(e.seat) + ": the computer has the seat now", false);
        } else if (e.type == "end" || e.type == "rematch") {
            afterGameEvent(e);
            // e.scores starts at seat 1, so its entry 0 is held against scores[1]. A difference is
            // shown but does not reload.
            bool same = e.type != "end" || (int)e.scores.size() == gs.rules.playerCount;
            for (int i = 0; same && e.type == "end" && i < (int)e.scores.size(); ++i)
                same = e.scores[i] == gs.rules.scores[i + 1];
            if (!same) showGameLine("The server's scores differ from this game's", true);
        } else if (isShot(e)) {
            // Shots count from 0, so the number fired is also the next shot's number: after 7
            // shots, e.shot must be 7.
            int64_t fired = gs.rules.stats.shotsFired;
            if (driver.ownPending && e.shot == driver.ownShot) {
                if (e.seat != driver.mySeat || e.side != driver.ownSide || e.position != driver.ownPosition) {
                    // Another shot took this turn first (the clock ran out).
                    wantReload("The server played this turn before the shot arrived");
                    return;
                }
                // The event is proof enough even when it comes before the answer to the post,
                // which is then dropped.
                driver.ownPending = false;
                callDrop(driver.post);
                driver.posting = false;
                if (driver.ownCheck != e.check) {
                    checkDiffers(e);
                    return;
                }
            } else if (e.shot == fired && gs.rules.turnsLeft > 0) {
                if (!gs.shooter.ready) return;
                // Walked to and fired as a computer seat's shot; checked once fired.
                driver.telling = true;
                gs.input.held = HeldDirections{};
                computerShootAt(ShotPlace{(ShooterSide)e.side, e.position});
                if (e.type == "timeout") {
                    char line[80];
                    std::snprintf(line, sizeof line, "Player %d timed out: the computer played", e.seat);
                    showGameLine(line, false);
                }
                return;
            } else {
                wantReload("The game moved on: reloading it");
                return;
            }
        }
        // Told shots do not get here; toldFired notes them after their check.
        noteSeen(e.n);
        driver.queue.pop_front();
    }
}

void afterGameEvent(const GameEvent& e) {
    if (e.type == "end") {
        driver.endSeen = true;
        driver.endScores = e.scores;
        driver.ratings = e.ratings;
        for (const RatingChange& c : e.ratings)
            if (c.seat == driver.mySeat) noteOwnRating(c.name, c.after, c.provisional);
    } else if (e.type == "rematch") {
        // With a code the event announces the new game; without one, it says which seat has asked.
        // A watcher's seat 0 is not marked below, so a watcher does not follow.
        if (!e.code.empty()) {
            // Made once both asked; only a seat that asked follows it.
            if (driver.rematchAsked[driver.mySeat]) driver.rematchCode = e.code;
        } else if (e.seat >= 1 && e.seat <= 6) {
            driver.rematchAsked[e.seat] = true;
        }
    }
}

// The told shot has been fired: the board against the server's check.
void toldFired() {
    driver.telling = false;
    if (driver.queue.empty()) return;
    // A copy, because the pop destroys the front and the check still needs it.
    GameEvent e = driver.queue.front();
    driver.queue.pop_front();
    if (stateCheckValue(gs.rules) != e.check) {
        checkDiffers(e);
        return;
    }
    noteSeen(e.n);
}

bool myTurnLive() {
    // An empty queue and no reload mean the board has caught up before the player aims, and
    // ownPending allows one unconfirmed shot at a time.
    return driver.mySeat > 0 && gs.rules.currentPlayer == driver.mySeat && !driver.info.computer[driver.mySeat] &&
           !driver.telling && driver.queue.empty() && !driver.ownPending && !driver.reloadWanted && driver.trusted &&
           gs.rules.turnsLeft > 0 && gs.shooter.ready;
}

void ownFire() {
    // Number and place are taken before firing and the check value after it, to match what the
    // event will carry. With posting off and no retry pending, postStep sends the shot in this
    // same frame.
    driver.ownShot = gs.rules.stats.shotsFired;
    driver.ownSide = gs.shooter.side;
    driver.ownPosition = gs.shooter.position;
    driver.ownPending = true;
    driver.posting = false;
    driver.postAccepted = false;
    driver.postRetry = 0;
    fireShot();
    driver.ownCheck = stateCheckValue(gs.rules);
    postStep();
}

void networkStep() {
    if (driver.lineFrames > 0) --driver.lineFrames;
    // The reload goes first so that a stream it opens is read in this frame, and the stream before
    // the queue so that new events can be played at once.
    reloadStep();
    streamStep();
    postStep();
    queueStep();
}
