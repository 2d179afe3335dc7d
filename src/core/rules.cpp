/*
 * Plays the game as plain values: a state goes in and a changed copy comes out, with the generator
 * carried inside it. A start runs gameDealt, which deals over the previous board and draws two
 * kinds, then firstPlayerDrawn when there are several players. A turn runs shotOutcome to push the
 * line and explode its sets, book to enter the result, turnPassed when the turn moves on, and
 * nextLoaded last. The draws share one generator, so changing their order or number changes the
 * game a seed gives.
 */
#include "core/rules.h"

namespace {

bool inPlay(int c, int r) { return c >= 0 && c < BoardSize && r >= 0 && r < BoardSize; }

// Here i counts along the line: it is the row when the line is a column and the column when it is
// a row, so one loop serves all four sides.
BlokType& at(BoardKinds& b, const ShotLine& line, int i) {
    return line.column ? b.kind[line.index][i] : b.kind[i][line.index];
}

BlokType at(const BoardKinds& b, const ShotLine& line, int i) {
    return line.column ? b.kind[line.index][i] : b.kind[i][line.index];
}

void countKinds(const BoardKinds& b, int counts[8]) {
    for (int k = 0; k < 8; ++k) counts[k] = 0;
    for (int c = 0; c < BoardSize; ++c)
        for (int r = 0; r < BoardSize; ++r) {
            BlokType k = b.kind[c][r];
            // A value outside 0..7 is left uncounted, which keeps the index inside counts.
            if (k >= 0 && k < 8) ++counts[k];
        }
}

// Flood fills from each cell of the line in index order; every fill of three
// or more explodes at once, so a later cell of the same set starts nothing.
void resolveLine(ShotOutcome& out, int column, int row, int missPenalty) {
    BoardKinds& b = out.after;
    FloodFill fill;
    fill.fillCount = 0;
    for (int i = 0; i < BoardSize; ++i) {
        // The caller passes -1 for the direction the line runs in: row -1 walks down a column,
        // column -1 walks along a row.
        int c = row < 0 ? column : i;
        int r = row < 0 ? i : row;
        // The start cell may be 0, empty or cleared by an earlier set; the fill then records
        // nothing and fillCount stays 0.
        floodFill(b, fill, c, r, 0);
        if (fill.fillCount >= 3) {
            ShotSet& set = out.sets[out.setCount];
            for (int j = 0; j < fill.fillCount; ++j) {
                CellPos p = fill.fillCells[j];
                BlokType& k = b.kind[p.column][p.row];
                // Has to come before the cell is cleared, as k refers to the board itself. Kinds
                // 1..6 count in slots 0..5.
                ++out.destroyedByKind[k - 1];
                ++out.explodedCount;
                k = 0;
                set.cells[j] = p;
            }
            set.size = fill.fillCount;
            out.setSizes[out.setCount++] = fill.fillCount;
        }
        fill.fillCount = 0;
    }
    out.miss = out.setCount == 0;
    out.points = out.miss ? 0 : shotPoints(out.setSizes, out.setCount);
    out.scoreChange = out.miss ? -missPenalty : out.points;
    out.missPenaltyAfter = out.miss ? missPenalty + 1 : 0;
    countKinds(b, out.kindCounts);
}

}  // namespace

// Goes depth first and records a cell only after its neighbours have been followed, so the
// starting cell comes last and keeps a place even past the cap. For a set of 12 the record holds
// the first nine cells finished and the start. A start clears entered but not fillCount, which the
// caller must set to 0.
void floodFill(const BoardKinds& board, FloodFill& fill, int column, int row, int cameFrom) {
    if (cameFrom == 0)
        for (auto& col : fill.entered)
            for (bool& e : col) e = false;
    if (!inPlay(column, row)) return;
    fill.entered[column][row] = true;
    BlokType kind = board.kind[column][row];
    if (kind == 0) return;

    struct Step {
        int dc, dr, from, back;  // back: the cameFrom value that points at this neighbour
    };
    // Going up hands the neighbour 3, came from below; there the step down has back 3 and is
    // skipped.
    static const Step steps[4] = {{0, -1, 3, 1}, {1, 0, 4, 2}, {0, 1, 1, 3}, {-1, 0, 2, 4}};
    for (const Step& s : steps) {
        int c = column + s.dc, r = row + s.dr;
        if (!inPlay(c, r) || cameFrom == s.back || fill.entered[c][r]) continue;
        if (board.kind[c][r] != kind) continue;
        floodFill(board, fill, c, r, s.from);
    }

    // Ten places only: past the cap every further cell overwrites the last one.
    int n = fill.fillCount;
    if (n > 9) {
        n = 9;
        fill.fillCount = 9;
    }
    fill.fillCells[n] = CellPos{column, row};
    fill.fillCount = n + 1;
}

// Sets of 3 and 4 give 3 + 5 = 8, times two sets makes 16. With no sets the result is 0.
int shotPoints(const int* setSizes, int setCount) {
    int sum = 0;
    for (int i = 0; i < setCount; ++i) sum += 2 * setSizes[i] - 3;
    return setCount * sum;
}

// Position 1 becomes index 0. The range is not checked here; shotOutcome tests the index before it
// reads the line.
ShotLine shotLine(ShooterSide side, int position) {
    ShotLine line;
    line.index = position - 1;
    line.column = side == Top || side == Bottom;
    line.direction = side == Top || side == Left ? 1 : -1;
    return line;
}

ShotOutcome shotOutcome(const BoardKinds& board, ShooterSide side, int position, BlokType loaded,
                        int missPenalty) {
    ShotOutcome out{};
    out.after = board;
    const ShotLine line = shotLine(side, position);
    out.line = line;
    out.nearest = out.farthest = out.gap = -1;
    if (line.index < 0 || line.index >= BoardSize) {
        // No such line: the blok goes nowhere, as into an empty line.
        out.miss = true;
        out.scoreChange = -missPenalty;
        out.missPenaltyAfter = missPenalty + 1;
        countKinds(board, out.kindCounts);
        return out;
    }

    int lowest = -1, highest = -1;
    for (int i = 0; i < BoardSize; ++i) {
        if (at(board, line, i) == 0) continue;
        if (lowest < 0) lowest = i;
        highest = i;
    }
    if (lowest < 0) {
        // An empty line: a miss that flies across; no sets are looked for.
        out.miss = true;
        out.scoreChange = -missPenalty;
        out.missPenaltyAfter = missPenalty + 1;
        countKinds(board, out.kindCounts);
        return out;
    }

    const int d = line.direction;
    out.reached = true;
    out.nearest = d > 0 ? lowest : highest;
    out.farthest = d > 0 ? highest : lowest;
    // Looks for the first hole behind the nearest blok. With bloks at 2, 3 and 5 shot from Top,
    // gap becomes 4, so 2 and 3 move and 5 stays. The farthest cell is occupied, so the walk ends
    // there at the latest.
    for (int i = out.nearest;; i += d) {
        if (at(board, line, i) == 0) {
            out.gap = i;
            break;
        }
        if (i == out.farthest) break;
    }

    BoardKinds& b = out.after;
    int end = out.gap;
    // With no hole the farthest blok is lost even when empty cells lie beyond it: bloks at 2..4
    // shot from Top lose the one at 4. Its cell is then the first to be refilled.
    if (end < 0) {
        end = out.farthest;
        out.knocked = at(b, line, end);
        out.moves[out.moveCount++] = BlokMove{end, -1};
    }
    // Works from the far end back, so each blok is copied onward before its own cell is
    // overwritten. A full line makes 1 + 9 + 1 = 11 moves, which just fills moves.
    for (int i = end; i != out.nearest; i -= d) {
        at(b, line, i) = at(b, line, i - d);
        out.moves[out.moveCount++] = BlokMove{i - d, i};
    }
    at(b, line, out.nearest) = loaded;
    out.moves[out.moveCount++] = BlokMove{-1, out.nearest};

    int column = line.column ? line.index : -1;
    int row = line.column ? -1 : line.index;
    resolveLine(out, column, row, missPenalty);
    return out;
}

BlokType nextKind(const int kindCounts[8], KindDraw source) {
    bool any = false;
    for (int k = 1; k <= 6; ++k) any = any || kindCounts[k] > 0;
    // An emptied board has no kind left to draw from; any kind will do then.
    if (!any) return source.draw(source.context);
    // Draws again until the kind is one the counts hold, so presence matters and not how many
    // there are. The source must be able to return each kind 1..6, or this may not end.
    BlokType k;
    do k = source.draw(source.context);
    while (k < 1 || k > 6 || kindCounts[k] == 0);
    return k;
}

// Both halves run in one call: from Top 10, right and down held together lead to Right 1 and on to
// Right 2. A direction pointing straight across the board jumps to the opposite side and keeps the
// position.
void moveShooter(ShooterSide& side, int& p, bool up, bool down, bool left, bool right) {
    // Right wins over left, up over down; vertical applies to what horizontal left.
    if (right) {
        switch (side) {
            case Top:
                if (p < 10) ++p;
                else side = Right, p = 1;
                break;
            case Bottom:
                if (p < 10) ++p;
                else side = Right, p = 10;
                break;
            case Left: side = Right; break;
            case Right: break;
        }
    } else if (left) {
        switch (side) {
            case Top:
                if (p > 1) --p;
                else side = Left, p = 1;
                break;
            case Bottom:
                if (p > 1) --p;
                else side = Left, p = 10;
                break;
            case Right: side = Left; break;
            case Left: break;
        }
    }
    if (up) {
        switch (side) {
            case Left:
                if (p > 1) --p;
                else side = Top, p = 1;
                break;
            case Right:
                if (p > 1) --p;
                else side = Top, p = 10;
                break;
            case Bottom: side = Top; break;
            case Top: break;
        }
    } else if (down) {
        switch (side) {
            case Left:
                if (p < 10) ++p;
                else side = Bottom, p = 1;
                break;
            case Right:
                if (p < 10) ++p;
                else side = Bottom, p = 10;
                break;
            case Top: side = Bottom; break;
            case Bottom: break;
        }
    }
}

// Advances random even when n is 1 or less and the answer is 0, so a call uses up one number
// whatever n is.
int32_t randomBelow(uint64_t& random, int32_t n) {
    uint64_t z = (random += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    z ^= z >> 31;
    return n > 1 ? (int32_t)(z % (uint64_t)n) : 0;
}

BlokType drawKind(uint64_t& random) { return 1 + randomBelow(random, 6); }

RulesState dealt(const RulesState& s) {
    RulesState d = s;
    // Outside the play area counts as empty.
    auto kindAt = [&d](int c, int r) -> BlokType { return inPlay(c, r) ? d.board.kind[c][r] : 0; };
    for (int r = 0; r < BoardSize; ++r)
        for (int c = 0; c < BoardSize; ++c) {
            BlokType k;
            // Up to four neighbours can rule out at most four of the six kinds, so a fitting one
            // exists. Redraws use up numbers too, and another cell order would give the same seed
            // another board.
            do {
                k = drawKind(d.random);
                d.board.kind[c][r] = k;
            } while (k == kindAt(c + 1, r) || k == kindAt(c - 1, r) || k == kindAt(c, r + 1) ||
                     k == kindAt(c, r - 1));
        }
    countKinds(d.board, d.kindCounts);
    for (int32_t& score : d.scores) score = 0;
    d.missPenalty = 0;
    d.stats = RulesStats{};
    return d;
}

namespace {

// Takes the board and the penalty in either case, but a miss returns before the stats and kind
// counts. After a knock-off nextKind may therefore still offer a kind whose last blok has just
// gone. A current player outside 1..6 scores into slot 0.
void book(const ShotOutcome& o, RulesState& s) {
    s.board = o.after;
    int32_t& score = s.scores[s.currentPlayer >= 1 && s.currentPlayer <= 6 ? s.currentPlayer : 0];
    score += o.scoreChange;
    s.missPenalty = o.missPenaltyAfter;
    if (o.miss) return;
    int total = 0;
    for (int k = 0; k < 6; ++k) total += s.stats.destroyedByKind[k] += o.destroyedByKind[k];
    s.stats.destroyedTotal = total;
    for (int k = 0; k < 8; ++k) s.kindCounts[k] = o.kindCounts[k];
}

}  // namespace

namespace {

BlokType gameKind(void* random) { return drawKind(*static_cast<uint64_t*>(random)); }

}  // namespace

RulesState kindsDrawn(const RulesState& s) {
    RulesState n = s;
    n.loaded = drawKind(n.random);
    n.next = drawKind(n.random);
    return n;
}

// In a turn this belongs after book, as the draw goes by the kind counts book has refreshed.
RulesState nextLoaded(const RulesState& s) {
    RulesState n = s;
    n.loaded = s.next;
    n.next = nextKind(n.kindCounts, KindDraw{gameKind, &n.random});
    return n;
}

// With 3 players, 3 becomes 4 and wraps to 1. turnsLeft has no floor here, so whoever loops over
// turns must test it.
RulesState turnPassed(const RulesState& s) {
    RulesState n = s;
    n.currentPlayer = s.currentPlayer + 1;
    if (n.currentPlayer > n.playerCount) n.currentPlayer = 1;
    n.turnsLeft = s.turnsLeft - 1;
    return n;
}

RulesState firstPlayerDrawn(const RulesState& s) {
    RulesState n = s;
    n.currentPlayer = randomBelow(n.random, n.playerCount) + 1;
    return n;
}

RulesState startUpState() {
    RulesState s{};
    s.playerCount = 1;
    s.currentPlayer = 1;
    return dealt(s);
}

// The previous board and the seed must be in place before dealt, which compares cells with the one
// and draws from the other. Players are held to 1..6, the slots scores has for them.
RulesState gameDealt(const BoardKinds& previous, uint64_t seed, int32_t players, int32_t turns) {
    RulesState s{};
    s.board = previous;
    s.random = seed;
    s.playerCount = players < 1 ? 1 : players > 6 ? 6 : players;
    s.currentPlayer = 1;
    s.turnsLeft = turns;
    return kindsDrawn(dealt(s));
}

// Alone, no first player is drawn, so the generator stands where gameDealt left it.
RulesState newGame(const BoardKinds& previous, uint64_t seed, int32_t players, int32_t turns) {
    RulesState s = gameDealt(previous, seed, players, turns);
    return playsTurns(s) ? firstPlayerDrawn(s) : s;
}

bool playsTurns(const RulesState& s) { return s.playerCount > 1; }

Turn playTurn(const RulesState& s, ShooterSide side, int position) {
    Turn t;
    t.outcome = shotOutcome(s.board, side, position, s.loaded, s.missPenalty);
    t.fired = s;
    ++t.fired.stats.shotsFired;
    t.setsGone = t.fired;
    t.shot = t.fired;
    book(t.outcome, t.shot);
    t.setsGone.board = t.shot.board;
    // destroyedTotal is left as it was in fired, so in setsGone it lags behind the counts by kind
    // until shot.
    for (int k = 0; k < 6; ++k) t.setsGone.stats.destroyedByKind[k] = t.shot.stats.destroyedByKind[k];
    // What decides is reached, not miss: a push that explodes nothing still passes the turn, while
    // a position outside 1..10 keeps it.
    t.passed = t.outcome.reached && playsTurns(t.shot) ? turnPassed(t.shot) : t.shot;
    t.after = nextLoaded(t.passed);
    return t;
}
