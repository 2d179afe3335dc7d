// The server's answers the game alone reads, and the bodies it sends; a
// game's events and the game itself are read by protocol/events.h. Nothing is
// trusted: a reader returns false when the text is not what the protocol says.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// GET /api/my/games: one line per game.
struct ListedGame {
    std::string code;
    std::string status;
    int seat = 0;
    bool yourTurn = false;
    std::string whose;   // the name of the seat to play, once asked
    std::string scores;  // "12-30", an ended game's
};
bool readMyGames(const std::string& body, std::vector<ListedGame>* out);

// A board's entry: the daily's or a record board's.
struct BoardEntry {
    std::string name;
    int64_t value = 0;   // a score, or seconds
    int64_t replay = 0;  // its id on the server
    bool open = true;    // false: a daily game still closed to others (opens below)
};
// A board's entries (value under valueKey), the first ten, and when there
// the player's own line.
struct BoardAnswer {
    std::vector<BoardEntry> entries;
    bool ranked = false;
    int64_t rank = 0, of = 0, value = 0;
    std::string opens;  // when closed games open, as "2026-12-19T00:15:00Z"
};
bool readBoard(const std::string& body, const char* valueKey, BoardAnswer* out);

// A refused call's reason ({"error": ...}).
bool readErrorReason(const std::string& body, std::string* reason);
// POST /api/players.
bool readNewPlayer(const std::string& body, int64_t* id, std::string* name, std::string* secret);
// POST /api/games: the new game's code; empty when there is none.
std::string readNewGameCode(const std::string& body);
// GET /api/daily.
bool readDailyDay(const std::string& body, std::string* date, int64_t* rulesVersion);
// POST /api/daily/start.
bool readDailyStart(const std::string& body, std::string* date, uint64_t* seed, bool* ranked);
// POST /api/daily/submit: ranked with its place, or not with a reason.
struct DailySubmitAnswer {
    bool ranked = false;
    std::string reason;
    int64_t rank = 0, of = 0, score = 0;
};
bool readDailySubmit(const std::string& body, DailySubmitAnswer* out);
// POST /api/records/submit: per board, whether the game is the player's best.
bool readRecordsAnswer(const std::string& body, std::vector<std::pair<std::string, bool>>* boards);

// The bodies sent.
std::string newPlayerBody(const std::string& name);
std::string newGameBody(int players, int turns, int turnSeconds);
std::string shotBody(int64_t shot, int side, int position);
