// The rules core on crafted boards: no screen, no game state.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "boards.h"
#include "core/checkvalue.h"
#include "core/rules.h"

namespace {

BoardKinds board(const Rows& rows) { return boardFromRows(rows); }

// The board is stored column first, as kind[column][row], while the text reads row by row, so the
// row loop is the outer one. Empty cells (kind 0) become dots and other kinds their digit, which
// makes a failed comparison readable.
Rows rows(const BoardKinds& b) {
    Rows out;
    for (int r = 0; r < BoardSize; ++r) {
        std::string s;
        for (int c = 0; c < BoardSize; ++c) s += b.kind[c][r] ? (char)('0' + b.kind[c][r]) : '.';
        out.push_back(s);
    }
    return out;
}

// Crafted boards may leave out trailing rows and cells, but rows() gives the full board. The round
// trip through board() fills in the dots, so that an expected {".1"} compares equal to a whole
// board.
Rows padded(const Rows& short_) { return rows(board(short_)); }

// Only the first moveCount entries of the array belong to the shot. In a pair, -1 as the start is
// the loaded blok coming in, and -1 as the end is a blok leaving the board.
std::vector<std::pair<int, int>> moves(const ShotOutcome& o) {
    std::vector<std::pair<int, int>> m;
    for (int i = 0; i < o.moveCount; ++i) m.push_back({o.moves[i].from, o.moves[i].to});
    return m;
}

TEST(Rules, ShotsOnCraftedBoards) {
    struct Case {
        const char* name;
        Rows before;
        ShooterSide side;
        // Counted from 1, unlike the indices in moves: position 5 from the left shoots along row
        // 4.
        int position;
        BlokType loaded;
        // What a miss costs. A miss with penalty 2 gives a score change of -2 and leaves 3 for the
        // next one; a shot that explodes a set takes nothing off and puts the penalty back to 0.
        int missPenalty;
        bool reached;
        BlokType knocked;
        // Index along the line of the empty cell that takes up the push, or -1 when there is none.
        // With bloks at 2, 3 and 5, a shot from the top closes the gap at 4: the bloks move 3 to 4
        // and 2 to 3, the loaded one lands on 2, and the blok at 5 stays.
        int gap;
        // In the order they are recorded, from the far end back to the loaded blok, so each target
        // cell is free when its blok arrives. Indices are board cells, not distances from the
        // shooter: the lone blok at 3 gives the same pairs from the left and from the right.
        std::vector<std::pair<int, int>> moves;
        std::vector<int> sizes;
        int scoreChange, penaltyAfter;
        Rows after;
    } cases[] = {
        {"empty column: a miss flying across", {".1"}, Top, 1, 4, 2, false, 0, -1, {}, {}, -2, 3,
         {".1"}},
        {"lone blok from the left is knocked off", {"", "", "", "", "...2"}, Left, 5, 4, 0, true, 2,
         -1, {{3, -1}, {-1, 3}}, {}, 0, 1, {"", "", "", "", "...4"}},
        {"lone blok from the right is knocked off", {"", "", "", "", "...2"}, Right, 5, 4, 0, true,
         2, -1, {{3, -1}, {-1, 3}}, {}, 0, 1, {"", "", "", "", "...4"}},
        {"gap stops the push", {"", "", "1", "2", "", "3"}, Top, 1, 4, 1, true, 0, 4,
         {{3, 4}, {2, 3}, {-1, 2}}, {}, -1, 2, {"", "", "4", "1", "2", "3"}},
        {"full column from the bottom loses row 0",
         {"1", "2", "1", "2", "1", "2", "1", "2", "1", "2"}, Bottom, 1, 5, 0, true, 1, -1,
         {{0, -1}, {1, 0}, {2, 1}, {3, 2}, {4, 3}, {5, 4}, {6, 5}, {7, 6}, {8, 7}, {9, 8}, {-1, 9}},
         {}, 0, 1, {"2", "1", "2", "1", "2", "1", "2", "1", "2", "5"}},
        {"bloks together, empties beyond: the last one flies", {"1", "2", "1", "2", "3"}, Top, 1, 6,
         0, true, 3, -1, {{4, -1}, {3, 4}, {2, 3}, {1, 2}, {0, 1}, {-1, 0}}, {}, 0, 1,
         {"6", "1", "2", "1", "2"}},
        {"pushed next to two of its kind", {"3", "1.4", "3"}, Left, 2, 3, 4, true, 0, 1,
         {{0, 1}, {-1, 0}}, {3}, 3, 0, {"", ".14"}},
        {"two groups of different kinds", {"1", "1", "", "22", "2"}, Top, 1, 1, 2, true, 0, 2,
         {{1, 2}, {0, 1}, {-1, 0}}, {3, 3}, 12, 0, {}},
        {"eleven connected explode ten", {".111111111", "11"}, Left, 1, 1, 0, true, 1, -1,
         {{9, -1}, {8, 9}, {7, 8}, {6, 7}, {5, 6}, {4, 5}, {3, 4}, {2, 3}, {1, 2}, {-1, 1}},
         {10}, 17, 0, {"", ".1"}},
    };
    for (const Case& c : cases) {
        ShotOutcome o = shotOutcome(board(c.before), c.side, c.position, c.loaded, c.missPenalty);
        EXPECT_EQ(o.reached, c.reached) << c.name;
        EXPECT_EQ(o.knocked, c.knocked) << c.name;
        EXPECT_EQ(o.gap, c.gap) << c.name;
        EXPECT_EQ(moves(o), c.moves) << c.name;
        std::vector<int> sizes(o.setSizes, o.setSizes + o.setCount);
        EXPECT_EQ(sizes, c.sizes) << c.name;
        int exploded = 0;
        for (int s : c.sizes) exploded += s;
        EXPECT_EQ(o.explodedCount, exploded) << c.name;
        // A miss is a shot without a set. It may still have pushed bloks or knocked one off, so it
        // is not the opposite of reached.
        EXPECT_EQ(o.miss, c.sizes.empty()) << c.name;
        EXPECT_EQ(o.scoreChange, c.scoreChange) << c.name;
        EXPECT_EQ(o.missPenaltyAfter, c.penaltyAfter) << c.name;
        EXPECT_EQ(rows(o.after), padded(c.after)) << c.name;
        int empty = 0;
        for (const std::string& r : rows(o.after))
            for (char ch : r) empty += ch == '.';
        // Slot 0 of the counts holds the empty cells, here as they are after the sets have gone.
        EXPECT_EQ(o.kindCounts[0], empty) << c.name;
        for (int i = 0; i < o.setCount; ++i)
            for (int j = 0; j < o.sets[i].size; ++j) {
                CellPos p = o.sets[i].cells[j];
                EXPECT_EQ(o.after.kind[p.column][p.row], 0) << c.name << " set cells are emptied";
            }
    }
}

// The figures fit 2n - 3 points for a set of n, summed and then multiplied by the number of sets:
// {4, 6} gives (5 + 9) * 2 = 28, and {3, 3, 3} gives 9 * 3 = 27. No sets give 0.
TEST(Rules, PointsOfAShot) {
    struct Case {
        std::vector<int> sizes;
        int points;
    } cases[] = {{{3}, 3}, {{5}, 7}, {{4, 6}, 28}, {{3, 3, 3}, 27}, {{10}, 17}, {{}, 0}, {{3, 3}, 12}};
    for (const Case& c : cases) EXPECT_EQ(shotPoints(c.sizes.data(), (int)c.sizes.size()), c.points);
}

TEST(Rules, FloodFillRecordsPostOrderAndCapsAtTen) {
    // Twelve connected: row 0 whole, plus (0,1) and (1,1).
    BoardKinds b = board({"1111111111", "11"});
    FloodFill fill;
    // The count is set by hand before a fill. The last fill below goes without, because the one on
    // the empty cell has just been seen to leave it at 0.
    fill.fillCount = 0;
    floodFill(b, fill, 0, 0, 0);
    ASSERT_EQ(fill.fillCount, 10);
    std::vector<std::pair<int, int>> got;
    for (int i = 0; i < fill.fillCount; ++i)
        got.push_back({fill.fillCells[i].column, fill.fillCells[i].row});
    // The order matters as well as the number: a cell is recorded after the ones reached through
    // it, so the start (0,0) comes last. The two cells left out by the cap are (1,0) and (1,1).
    std::vector<std::pair<int, int>> expected = {{9, 0}, {8, 0}, {7, 0}, {6, 0}, {5, 0},
                                                 {4, 0}, {3, 0}, {2, 0}, {0, 1}, {0, 0}};
    EXPECT_EQ(got, expected);

    fill.fillCount = 0;
    floodFill(b, fill, 5, 5, 0);  // empty cell
    EXPECT_EQ(fill.fillCount, 0);
    // No neighbour of the corner has its kind, yet the corner itself is recorded. The fill sets no
    // minimum size for a group.
    b = board({"12", "3"});
    floodFill(b, fill, 0, 0, 0);
    EXPECT_EQ(fill.fillCount, 1);
}

// A draw that plays back a fixed list of kinds.
struct Script {
    std::vector<BlokType> kinds;
    // Counts all draws made and is not wrapped itself; fromScript takes the remainder when it
    // indexes. A test can therefore read it as the number of draws. The list must not be empty, or
    // that remainder divides by zero.
    size_t next = 0;
};
BlokType fromScript(void* ctx) {
    Script& s = *static_cast<Script*>(ctx);
    return s.kinds[s.next++ % s.kinds.size()];
}

TEST(Rules, NextKindSkipsKindsGoneFromTheBoard) {
    // Indexed by kind, with the empty cells in slot 0: 90 empty and ten of kind 4. The script's 1
    // and 2 are gone from the board, 0 and 7 are no kinds, 6 is gone too, and 4 is taken on the
    // sixth draw. The 90 in slot 0 must not let the 0 through.
    int counts[8] = {90, 0, 0, 0, 10, 0, 0, 0};
    Script s{{1, 2, 0, 7, 6, 4, 3}};
    EXPECT_EQ(nextKind(counts, KindDraw{fromScript, &s}), 4);
    EXPECT_EQ(s.next, 6u);  // 0 and 7 are not kinds either

    // On an empty board no kind could ever pass the check against the counts, so the first draw
    // has to be accepted. Insisting on a kind that is present would draw 5 forever.
    int none[8] = {100, 0, 0, 0, 0, 0, 0, 0};
    Script any{{5}};
    EXPECT_EQ(nextKind(none, KindDraw{fromScript, &any}), 5);
}

// ---- The whole game's state ----

RulesState stateWith(const Rows& rows) {
    // Zeroed first, because the counts below are added up from 0 and the tests rely on fields not
    // set here, such as turnsLeft.
    RulesState s{};
    s.board = board(rows);
    s.playerCount = 1;
    s.currentPlayer = 1;
    // The counts must match the board, since the next blok is drawn by them. {"4"} gives 99 in
    // slot 0 and 1 in slot 4.
    for (int c = 0; c < BoardSize; ++c)
        for (int r = 0; r < BoardSize; ++r) ++s.kindCounts[s.board.kind[c][r]];
    return s;
}

// Each round deals over the board of the round before; only the first starts from an empty one,
// where the checks against the old board hold trivially. A new cell has at most four kinds to
// avoid: the new ones to its left and above, the old ones to its right and below. Six kinds
// therefore leave at least two to choose from.
TEST(Rules, TheDealHasNoEqualNeighboursAndAvoidsThePreviousBoard) {
    RulesState s = stateWith({});
    for (uint64_t seed = 1; seed <= 300; ++seed) {
        const BoardKinds old = s.board;
        s.random = seed;
        // Set to nonzero values so that the zeros expected after the deal show a real reset.
        s.missPenalty = 5, s.scores[1] = 33, s.stats.shotsFired = 9, s.stats.destroyedByKind[3] = 12;
        s.loaded = 4, s.next = 2, s.currentPlayer = 1, s.turnsLeft = 7;
        RulesState d = dealt(s);
        int counted[8] = {};
        for (int c = 0; c < BoardSize; ++c)
            for (int r = 0; r < BoardSize; ++r) {
                BlokType k = d.board.kind[c][r];
                // An ASSERT, since it leaves the test before a bad kind is used as an index into
                // counted.
                ASSERT_TRUE(k >= 1 && k <= 6) << seed;
                ++counted[k];
                // Looking only right and down is enough: each neighbouring pair is met once, from
                // its left or upper cell.
                if (c + 1 < BoardSize) {
                    ASSERT_NE(k, d.board.kind[c + 1][r]) << seed;
                    // Still the old board's kind when this cell was drawn.
                    ASSERT_NE(k, old.kind[c + 1][r]) << seed;
                }
                if (r + 1 < BoardSize) {
                    ASSERT_NE(k, d.board.kind[c][r + 1]) << seed;
                    ASSERT_NE(k, old.kind[c][r + 1]) << seed;
                }
            }
        for (int k = 0; k < 8; ++k) ASSERT_EQ(d.kindCounts[k], counted[k]) << seed;
        ASSERT_EQ(d.missPenalty, 0);
        ASSERT_EQ(d.scores[1], 0);
        ASSERT_EQ(d.stats.shotsFired, 0);
        ASSERT_EQ(d.stats.destroyedByKind[3], 0);
        // The bloks in hand and the turn are not the deal's.
        ASSERT_EQ(d.loaded, 4);
        ASSERT_EQ(d.next, 2);
        ASSERT_EQ(d.turnsLeft, 7);
        ASSERT_NE(d.random, seed);
        s = d;
    }
}

TEST(Rules, ATurnBooksItsOutcomeForThePlayerAtTurn) {
    struct Case {
        const char* name;
        Rows before;
        ShooterSide side;
        int position;
        int scoreAfter, penaltyAfter, destroyedAfter;
        // Whether kindCounts follows the new board or keeps the values from before the shot.
        bool recounted;
    } cases[] = {
        {"a set scores and counts the kinds again", {"1", "1", "", "2"}, Top, 1, 13, 0, 8, true},
        // The knocked-off 3 is still counted: only a scoring shot counts again.
        {"a miss knocks a blok off", {"", "", "", "", "...3"}, Left, 5, 8, 3, 5, false},
        {"an empty line flies across", {"1"}, Top, 2, 8, 3, 5, false},
    };
    for (const Case& c : cases) {
        RulesState s = stateWith(c.before);
        s.playerCount = 3;
        s.currentPlayer = 2;
        s.scores[2] = 10;
        s.scores[1] = 50;
        s.missPenalty = 2;
        // Four shots fired and five bloks destroyed. The list by kind adds up to that five and
        // starts with kind 1 at index 0, whereas kindCounts is indexed by the kind itself.
        s.stats = RulesStats{4, 5, {2, 1, 0, 2, 0, 0}};
        s.loaded = 1, s.next = 6;
        // The Turn keeps a copy of the state for each moment, in the order fired, setsGone, shot,
        // passed, after. The first case goes from 10 to 13 points and from 5 to 8 destroyed; the
        // two misses pay the penalty of 2 and end at 8.
        const Turn t = playTurn(s, c.side, c.position);
        const RulesState& a = t.shot;
        EXPECT_EQ(a.scores[2], c.scoreAfter) << c.name;
        EXPECT_EQ(a.scores[1], 50) << c.name;
        EXPECT_EQ(a.missPenalty, c.penaltyAfter) << c.name;
        EXPECT_EQ(a.stats.shotsFired, 5) << c.name;
        EXPECT_EQ(a.stats.destroyedTotal, c.destroyedAfter) << c.name;
        EXPECT_EQ(rows(a.board), rows(t.outcome.after)) << c.name;
        for (int k = 0; k < 8; ++k)
            EXPECT_EQ(a.kindCounts[k], c.recounted ? t.outcome.kindCounts[k] : s.kindCounts[k]) << c.name;
        // The turn, the bloks in hand and the generator wait for their own steps.
        EXPECT_EQ(a.currentPlayer, 2) << c.name;
        // A knocked-off blok is the one in hand while it flies off.
        EXPECT_EQ(a.loaded, t.outcome.knocked ? t.outcome.knocked : 1) << c.name;
        EXPECT_EQ(a.next, 6) << c.name;
        EXPECT_EQ(a.random, s.random) << c.name;

        // The moments between: first only the shot is counted, then the
        // board and the kinds destroyed change, then everything else.
        EXPECT_EQ(t.fired.stats.shotsFired, 5) << c.name;
        EXPECT_EQ(rows(t.fired.board), rows(s.board)) << c.name;
        EXPECT_EQ(t.fired.scores[2], 10) << c.name;
        EXPECT_EQ(rows(t.setsGone.board), rows(a.board)) << c.name;
        EXPECT_EQ(t.setsGone.scores[2], 10) << c.name;
        EXPECT_EQ(t.setsGone.missPenalty, 2) << c.name;
        // The total lags behind the list by kind at this moment: in the first case the list
        // already adds up to 8 while the total still says 5.
        EXPECT_EQ(t.setsGone.stats.destroyedTotal, 5) << c.name;
        for (int k = 0; k < 6; ++k)
            EXPECT_EQ(t.setsGone.stats.destroyedByKind[k], a.stats.destroyedByKind[k]) << c.name;

        // A shot that reached a blok passes the turn; one into an empty line
        // keeps it. Then the next blok comes up.
        EXPECT_EQ(t.passed.currentPlayer, t.outcome.reached ? 3 : 2) << c.name;
        EXPECT_EQ(t.after.currentPlayer, t.passed.currentPlayer) << c.name;
        EXPECT_EQ(t.after.loaded, 6) << c.name;
    }
    // Alone, nobody takes turns: the turn never passes.
    RulesState alone = stateWith({"1", "1", "", "2"});
    alone.playerCount = alone.currentPlayer = 1;
    alone.loaded = 1;
    const Turn t = playTurn(alone, Top, 1);
    EXPECT_TRUE(t.outcome.reached);
    // The state starts with 0 turns left, so a pass counted by mistake would show as a change
    // here.
    EXPECT_EQ(t.after.turnsLeft, alone.turnsLeft);
    EXPECT_EQ(t.after.currentPlayer, 1);
    RulesState s = stateWith({"1", "1", "", "2"});
    s.loaded = 1;
    s.stats = RulesStats{4, 5, {2, 1, 0, 2, 0, 0}};
    RulesState a = playTurn(s, Top, 1).shot;
    // Kind 1 is booked at index 0: 2 before, plus the set of three. Index 1, which is kind 2,
    // stays at 1.
    EXPECT_EQ(a.stats.destroyedByKind[0], 5);
    EXPECT_EQ(a.stats.destroyedByKind[1], 1);
}

TEST(Rules, TurnsPassRoundAndTheNextBlokComesUp) {
    RulesState s = stateWith({"4"});
    s.playerCount = 3;
    s.currentPlayer = 2;
    s.turnsLeft = 5;
    std::vector<int> order;
    for (int i = 0; i < 4; ++i) {
        s = turnPassed(s);
        order.push_back(s.currentPlayer);
    }
    // After the last of the three players comes player 1, not 0. Each pass also uses up one turn,
    // so four passes take turnsLeft from 5 to 1.
    EXPECT_EQ(order, (std::vector<int>{3, 1, 2, 3}));
    EXPECT_EQ(s.turnsLeft, 1);

    s.loaded = 1, s.next = 2, s.random = 77;
    // The waiting blok moves up into the hand and a new one is drawn to wait, which is why the
    // generator must have moved on.
    RulesState n = nextLoaded(s);
    EXPECT_EQ(n.loaded, 2);
    EXPECT_EQ(n.next, 4);  // the only kind on the board
    EXPECT_NE(n.random, 77u);
}

TEST(Rules, ANewGameComesFromItsSeedAlone) {
    const BoardKinds previous = board({"123456", "654321"});
    for (int players : {1, 2, 6}) {
        int turns = players > 1 ? 20 : 0;
        RulesState a = newGame(previous, 99, players, turns);
        RulesState b = newGame(previous, 99, players, turns);
        EXPECT_EQ(rows(a.board), rows(b.board));
        EXPECT_EQ(a.random, b.random);
        EXPECT_EQ(a.currentPlayer, b.currentPlayer);
        EXPECT_TRUE(a.loaded >= 1 && a.loaded <= 6 && a.next >= 1 && a.next <= 6);
        EXPECT_TRUE(a.currentPlayer >= 1 && a.currentPlayer <= players) << players;
        EXPECT_EQ(a.playerCount, players);
        EXPECT_EQ(a.turnsLeft, turns);
        // Dealt over the previous board.
        RulesState start{};
        start.board = previous;
        start.random = 99;
        // This holds only if the deal takes the first draws from the seed. Drawing the bloks in
        // hand or the starting player before it would give a different board for the same seed.
        EXPECT_EQ(rows(a.board), rows(dealt(start).board));
    }
    EXPECT_NE(rows(newGame(previous, 99, 1, 0).board), rows(newGame(previous, 100, 1, 0).board));
}

TEST(Rules, TheStateAsBytesIsLittleEndianAndWhole) {
    RulesState s = stateWith({"12"});
    s.scores[1] = -2;
    s.random = 0x0102030405060708ULL;
    uint8_t bytes[RulesStateBytes + 8];
    ASSERT_EQ(putRulesState(bytes, s), bytes + RulesStateBytes);
    typedef std::vector<uint8_t> Bytes;
    EXPECT_EQ(Bytes(bytes, bytes + 4), (Bytes{1, 0, 0, 0}));  // kind[0][0]
    EXPECT_EQ(bytes[4 * 10], 2);                                // kind[1][0]: column by column
    // Negative numbers are written in two's complement, low byte first: -2 is 0xfffffffe.
    EXPECT_EQ(Bytes(bytes + 436, bytes + 440), (Bytes{0xfe, 0xff, 0xff, 0xff}));  // scores[1]
    EXPECT_EQ(Bytes(bytes + RulesStateBytes - 8, bytes + RulesStateBytes), (Bytes{8, 7, 6, 5, 4, 3, 2, 1}));

    // Any byte of any field shows; only the padding between fields does not.
    int unseen = 0;
    for (size_t i = 0; i < sizeof(RulesState); ++i) {
        RulesState t = s;
        // Flipping bits with a nonzero mask changes the byte whatever it held. If the written
        // bytes still come out the same, that byte of memory is not part of the output and counts
        // as unseen.
        reinterpret_cast<unsigned char*>(&t)[i] ^= 0x5a;
        uint8_t other[RulesStateBytes];
        putRulesState(other, t);
        unseen += std::equal(bytes, bytes + RulesStateBytes, other);
    }
    EXPECT_EQ(unseen, (int)(sizeof(RulesState) - RulesStateBytes));

    // Read back, every field comes back (the bytes cover every field, above).
    RulesState back{};
    ASSERT_EQ(getRulesState(bytes, back), bytes + RulesStateBytes);
    uint8_t again[RulesStateBytes];
    putRulesState(again, back);
    // The written bytes are compared rather than the structs themselves, whose padding may differ
    // between equal states.
    EXPECT_TRUE(std::equal(bytes, bytes + RulesStateBytes, again));

    // The same game gives the same bytes on every machine, big-endian ones too.
    EXPECT_EQ(stateCheckValue(playTurn(newGame(BoardKinds{}, 42, 3, 10), Left, 4).after), 852444439u);
}

}  // namespace
