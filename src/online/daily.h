// The daily board and the record boards, from the game: the day's ranked
// attempt and its practice games, the boards, and watching their entries.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "online/answers.h"

void openDailyPage();
void openRecordBoards();
// "Send My Records": send the replays of the games that set the records.
// Returns with the doors closed; the caller draws its own screen and opens them.
void sendRecordReplays();
// Start-up: a daily replay the server has not yet answered is sent again.
void resendPendingDaily();

// The day's ranked game, kept beside the save until the server has answered;
// empty when there is nowhere to save.
std::string pendingDailyPath();

// What the pages show, as they draw it: the tests read it, and the pictures
// fill it in and draw the pages without a server.
struct DailyView {
    std::string date;  // "2026-12-17"; empty until the server has said
    bool played = false;
    bool ranked = false;  // rank, of and score below hold
    int64_t rank = 0, of = 0, score = 0;
    int item = 0;      // 0 "Play", 1 "Board"
    std::string line;  // the last answer, in one line
    bool lineBad = false;
    bool asking = false;
    // The ranked attempt's check points the server has taken, whether the
    // end was one, and what it said when it stopped taking them.
    int pointsTaken = 0;
    bool endTaken = false;
    std::string witnessLine;
};
extern DailyView dailyView;
struct BoardView {
    std::string title;
    std::string board;  // a record board's name; empty: the daily's
    bool seconds = false;
    std::vector<BoardEntry> entries;  // the first ten
    bool ranked = false;              // the player's own line
    int64_t rank = 0, of = 0, value = 0;
    int row = 0;
    std::string line;
    bool lineBad = false;
    bool asking = false;
    std::string opens;  // when the day's closed games can be watched
};
extern BoardView boardView;
void drawDailyPage();
void drawBoardPage();
// The record boards' list, item selected.
void drawRecordBoardsPage(int item);

// Between the daily's page and the boards' pages.
extern const char* const AskingLine;
// 1st, 2nd, 3rd, 4th...
std::string ordinal(int64_t n);
// A board's page: its first ten and the player, each entry watchable. Returns
// with the doors closed.
void runBoardPage(const std::string& title, const std::string& path, const std::string& board, bool seconds);
