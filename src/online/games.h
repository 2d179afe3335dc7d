// Multi-Player with friends over troka-server: creating and joining a game,
// the player's games, and playing one (or watching it with its code).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/rules.h"
#include "protocol/events.h"

void onlineCreateAction();
void onlineJoinAction();
void onlineMyGamesAction();
// Opens game code at its current state, rebuilt by the core from its history,
// shows the shots made since the player last looked, and plays on (a seat of
// the player's) or watches (anyone else) until its results or B.
void playOnlineGame(const std::string& code);
// The same with the server's answer for the game (GET /api/games/CODE)
// already in hand; with no server set the game is shown as handed over.
void openOnlineGame(const std::string& code, const std::string& gameJson);
// The My Games page over a list in hand (GET /api/my/games).
void showMyGames(const std::string& listJson);

// ---- The server's game rebuilt here ----

// The game rebuilt by the core: newGame from the start event, then playTurn
// per shot or timeout, each event's check held against stateCheckValue.
struct OnlineRebuild {
    bool started = false;
    RulesState state{};
    int64_t applied = 0;  // the last event applied
    std::string fault;    // why the history was not believed
};
// One event onto the rebuilt game; false (and fault) when it does not fit.
bool applyOnlineEvent(const GameEvent& e, OnlineRebuild* r);
// Every event up to upTo (the start always, so there is a board); false at
// the first that does not fit, r holding the game as it stood before it.
bool rebuildOnlineGame(const GameInfo& g, int64_t upTo, OnlineRebuild* r);

// "Live" (0) or "By the day" (1) as a turn's seconds.
int onlineTurnSeconds(int timeChoice);

// What the last online game opened came to (the tests and the screenshots
// read it): the player's seat, the lines it showed, the scores it ended on.
struct OnlineGameReport {
    std::string code;
    int seat = 0;
    std::vector<std::string> lines;
    int64_t lastShown = 0;
    // As the last frame of play left it.
    bool yourTurn = false;   // the player may aim and fire
    bool sending = false;    // their shot is fired and not yet confirmed
    bool watching = false;   // a shot from elsewhere is being played
    bool reloading = false;  // the game is being asked for again
    bool ended = false;
    int32_t scores[7] = {};
    bool endSeen = false;
    std::vector<int32_t> endScores;
    bool rated = false;
    std::vector<RatingChange> ratings;  // a rated game's, once its end came
    // The results' rating line per seat and rematch line, as last drawn.
    std::vector<std::string> ratingLines;
    std::string rematchLine;
    std::string rematchCode;  // the game the rematch opened
};
const OnlineGameReport& lastOnlineGame();
