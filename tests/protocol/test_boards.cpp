// Which game goes on which record board, and what counts as the daily game.
#include <gtest/gtest.h>

#include <string>

#include "core/rules.h"
#include "protocol/boards.h"

namespace {

// Fields not set here keep the header's defaults, so each test changes just the one field it is
// about.
ReplayHeader oneGame(int32_t mode) {
    ReplayHeader h;
    h.mode = mode;
    h.scores[0] = 120;
    h.seconds = 95;
    return h;
}

// The names are joined with a space in the order of RecordBoards, so the expected strings below
// depend on that table's order. A game that no board takes gives an empty string.
std::string boardsFor(const ReplayHeader& h) {
    std::string names;
    for (const RecordBoardDef& b : RecordBoards)
        if (boardTakes(b, h)) names += std::string(names.empty() ? "" : " ") + b.name;
    return names;
}

TEST(Boards, WhichGameGoesWhere) {
    struct Case {
        ReplayHeader h;
        RecordRefusal refusal;
        const char* boards;
    };
    // A multi-player game is refused in two ways: with three players it is RecordMultiPlayer,
    // while the mode alone, with the player count left at its default, is RecordNoBoardMode.
    ReplayHeader multi = oneGame(MultiPlayer), challenge = oneGame(ChallengeMode), hinted = oneGame(FreePlay);
    multi.players = 3;
    challenge.level = 4;
    hinted.hintsUsed = 1;
    const Case cases[] = {
        {oneGame(FreePlay), RecordTaken, "high-score"},
        {oneGame(NoMiss), RecordTaken, "high-score no-miss"},
        {oneGame(FixedTimer), RecordTaken, "high-score fixed-timer"},
        {oneGame(RelativeTimer), RecordTaken, "high-score relative-timer relative-timer-time"},
        {multi, RecordMultiPlayer, ""},
        {challenge, RecordChallenge, ""},
        {hinted, RecordHinted, "high-score"},
        {oneGame(MultiPlayer), RecordNoBoardMode, ""},
    };
    // The refusal and the boards are separate answers. The hinted game is refused, yet boardTakes
    // still matches it to high-score, so boardTakes alone does not keep a hinted game out.
    for (const Case& c : cases) {
        EXPECT_EQ(recordRefusal(c.h), c.refusal) << c.h.mode;
        EXPECT_EQ(boardsFor(c.h), c.boards) << c.h.mode;
    }
    // The time board ranks the credited seconds, not the header's 95 of wall clock.
    const VerifiedGame rel{120, 0, 80};
    EXPECT_EQ(boardValue(*recordBoard("relative-timer"), rel), 120);
    EXPECT_EQ(boardValue(*recordBoard("relative-timer-time"), rel), 80);
    // An unknown name gives null, so the dereferences above hold only while those names are in the
    // table.
    EXPECT_EQ(recordBoard("fastest"), nullptr);
}

TEST(Boards, DailyGame) {
    const uint64_t seed = 123456789;
    ReplayHeader daily = oneGame(FixedTimer);
    daily.seed = seed;
    // The daily game must begin from the start-up board, so its kinds are copied cell by cell into
    // the header.
    BoardKinds shared = startUpState().board;
    for (int c = 0; c < BoardSize; ++c)
        for (int r = 0; r < BoardSize; ++r) daily.previousBoard[c][r] = (uint8_t)shared.kind[c][r];
    EXPECT_EQ(dailyRefusal(daily, seed), DailyGame);
    EXPECT_EQ(dailyRefusal(daily, seed + 1), DailyOtherSeed);
    // Each variant starts again from the accepted header, so only one field is wrong at a time.
    ReplayHeader h = daily;
    h.mode = FreePlay;
    EXPECT_EQ(dailyRefusal(h, seed), DailyOtherGame);
    h = daily;
    h.level = 1;
    EXPECT_EQ(dailyRefusal(h, seed), DailyOtherGame);
    h = daily;
    h.players = 2;
    EXPECT_EQ(dailyRefusal(h, seed), DailyOtherGame);
    h = daily;
    // This always yields a different kind from 1 to 6: 3 becomes 4, and 6 wraps round to 1.
    h.previousBoard[9][9] = (uint8_t)(h.previousBoard[9][9] % 6 + 1);
    EXPECT_EQ(dailyRefusal(h, seed), DailyOtherBoard);
}

}  // namespace
