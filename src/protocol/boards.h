// Which finished game goes on which record board, and what the daily game
// is: the server refuses what these refuse, and the game sends nothing they
// would refuse.
#pragma once

#include <cstdint>

#include "core/modes.h"
#include "core/replaycodec.h"

struct RecordBoardDef {
    const char* name;  // as in /api/records/NAME
    GameMode mode;     // the one mode it takes; GameModeCount: every mode with a board
    bool seconds;      // the value is the game's seconds, else its score
};
constexpr int RecordBoardCount = 5;
extern const RecordBoardDef RecordBoards[RecordBoardCount];

// Why no board takes a game; RecordTaken when some board does.
enum RecordRefusal : int32_t { RecordTaken, RecordMultiPlayer, RecordChallenge, RecordHinted, RecordNoBoardMode };
RecordRefusal recordRefusal(const ReplayHeader& h);
// What the verifier saw the game do: the values the boards rank, never the
// header's.
struct VerifiedGame {
    int64_t score = 0;
    int32_t hintsUsed = 0;
    int32_t creditedTime = 0;  // a finished Relative Timer game's, without hints; else 0
};
// Whether board b keeps a record of this game (recordRefusal said yes), and the value it keeps.
bool boardTakes(const RecordBoardDef& b, const ReplayHeader& h);
int64_t boardValue(const RecordBoardDef& b, const VerifiedGame& g);
// Null for a name no board has.
const RecordBoardDef* recordBoard(const char* name);

// The daily game: everybody plays the day's seed as a one-player Fixed Timer
// game dealt over the start-up board, and sends it within the window.
constexpr GameMode DailyMode = FixedTimer;
constexpr int64_t DailyWindowMs = 15 * 60 * 1000;
enum DailyRefusal : int32_t { DailyGame, DailyOtherSeed, DailyOtherGame, DailyOtherBoard };
DailyRefusal dailyRefusal(const ReplayHeader& h, uint64_t seed);
