// Between the games' pages and the live game: the game being played (the
// driver between the server's events and the board) and what both draw.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "modes/results.h"
#include "online/games.h"
#include "online/state.h"
#include "platform/net.h"
#include "protocol/events.h"

// The games' lists: the My Games rows, the seats while waiting for players.
constexpr int ListY = 34;
constexpr int ListHeight = 18;

constexpr int LineFrames = 120;       // a passing line stays four seconds
constexpr int RetryFrames = 60;       // a shot or a reload asked again after two
constexpr int ReloadGiveUpTries = 5;  // a server answering nonsense is left alone after these

struct Driver {
    std::string code;
    GameInfo info;
    int mySeat = 0;  // 0: watching
    std::deque<GameEvent> queue;  // events not played on the board yet
    int64_t lastReceived = 0;       // the last event taken from the server
    platform::NetHandle stream = 0;
    bool streamDown = false;
    bool trusted = true;
    // The player's own shot, fired here and not yet confirmed by its event.
    bool ownPending = false;
    int64_t ownShot = 0;
    int ownSide = 0, ownPosition = 0;
    uint32_t ownCheck = 0;
    OnlineCall post;
    bool posting = false;
    bool postAccepted = false;
    int postRetry = 0;
    // A shot from elsewhere being walked to and fired.
    bool telling = false;
    // Reloading from the server.
    bool reloadWanted = false;
    OnlineCall get;
    int reloadRetry = 0;
    int reloadTries = 0;
    bool endSeen = false;
    std::string line;
    int lineFrames = 0;
    // What the server's end said, and whether the board agreed.
    std::vector<int32_t> endScores;
    // A rated game's end: each seat's rating before and after.
    std::vector<RatingChange> ratings;
    // Another game with the seats swapped: who has asked, the player's own
    // ask, and the new game once both have.
    bool rematchAsked[7] = {};
    OnlineCall rematchCall;
    std::string rematchLine;  // a refusal, said on the results
    std::string rematchCode;
};
extern Driver driver;
// What the last game opened (or the last code tried) came to.
extern OnlineGameReport gameReport;

// A line above the board for a few seconds, into the report too; toLog puts
// it on stderr as well.
void showGameLine(const std::string& line, bool toLog);
// The seat's name, or "Player N".
std::string seatName(int seat);
void openStream();
void closeStream();
// The player has seen events up to n (kept in online.cfg).
void noteSeen(int64_t n);
// The game as the server has it: the board at what the player had seen, the
// rest queued to be played.
bool takeGame(const GameInfo& info, OnlineRebuild* r);
// The game is asked for again; why, when not empty, is shown.
void wantReload(const std::string& why);
// The stream's new events onto the queue.
void streamStep();
// The queue played onto the board as far as it may go now.
void queueStep();
// An event after the shots: the end's ratings, a rematch asked or made.
void afterGameEvent(const GameEvent& e);
// The told shot has been fired: the board against the server's check.
void toldFired();
// The player may aim and fire.
bool myTurnLive();
// The player's own shot: fired here, sent to the server.
void ownFire();
// Once a frame: reloads, the stream, the player's shot, the queue.
void networkStep();

// The live game's part of its results: the ratings, the rematch.
ResultsHook liveResultsHook();

// One line from the server (a refusal, a fault) over the current page,
// until a button; then the Online page behind the doors.
void sayAndGoBack(const std::string& line);
// A game that could not be opened: the report names it and the line.
void reportNotOpened(const std::string& code, const std::string& line);
