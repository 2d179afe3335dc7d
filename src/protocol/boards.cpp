#include "protocol/boards.h"

#include <cstring>

#include "core/rules.h"

const RecordBoardDef RecordBoards[RecordBoardCount] = {
    {"high-score", GameModeCount, false},
    {"no-miss", NoMiss, false},
    {"fixed-timer", FixedTimer, false},
    {"relative-timer", RelativeTimer, false},
    {"relative-timer-time", RelativeTimer, true},
};

namespace {

bool hasBoard(int32_t mode) { return mode == FreePlay || mode == NoMiss || mode == FixedTimer || mode == RelativeTimer; }

}  // namespace

RecordRefusal recordRefusal(const ReplayHeader& h) {
    if (h.players != 1) return RecordMultiPlayer;
    if (h.level != 0) return RecordChallenge;
    if (h.hintsUsed > 0) return RecordHinted;
    if (!hasBoard(h.mode)) return RecordNoBoardMode;
    return RecordTaken;
}

bool boardTakes(const RecordBoardDef& b, const ReplayHeader& h) {
    return b.mode == GameModeCount ? hasBoard(h.mode) : h.mode == b.mode;
}

// The time board keeps the seconds the game credited, as the game's own
// Longest Relative Timer: the header's time is the wall clock's, which the
// frames bound only loosely.
int64_t boardValue(const RecordBoardDef& b, const VerifiedGame& g) { return b.seconds ? g.creditedTime : g.score; }

const RecordBoardDef* recordBoard(const char* name) {
    for (const RecordBoardDef& b : RecordBoards)
        if (std::strcmp(name, b.name) == 0) return &b;
    return nullptr;
}

DailyRefusal dailyRefusal(const ReplayHeader& h, uint64_t seed) {
    if (h.seed != seed) return DailyOtherSeed;
    if (h.mode != DailyMode || h.level != 0 || h.players != 1) return DailyOtherGame;
    // The same seed over another board deals another board.
    const BoardKinds shared = startUpState().board;
    for (int c = 0; c < BoardSize; ++c)
        for (int r = 0; r < BoardSize; ++r)
            if (h.previousBoard[c][r] != shared.kind[c][r]) return DailyOtherBoard;
    return DailyGame;
}
