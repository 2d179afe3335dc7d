#include "engine/gamestate.h"

#include <cstdlib>
#include <ctime>

#include "app/settings.h"
#include "engine/coach.h"
#include "ui/draw.h"

GameState gs;
bool gameAbandoned = false;
ModeHooks modeHooks = {};

void resetGameState() {
    // The record holds an atomic, so it is put back field by field.
    for (auto& column : gs.board)
        for (BoardCell& cell : column) cell = BoardCell{};
    gs.shooter = Shooter{};
    gs.nextBlok = BoardCell{};
    for (int& s : gs.scores) s = 0;
    gs.missPenalty = 0;
    for (int& k : gs.kindCounts) k = 0;
    gs.stats = GameStats{};
    gs.lastShot = ShotResult{};
    gs.input = PlayInput{};
    gs.mode = FreePlay;
    gs.endCode = Running;
    gs.goalText = "";
    gs.countdown.store(0);
    gs.creditedTime = 0;
    gs.startSeconds = 0;
    gs.endSeconds = 0;
    gs.playerCount = 1;
    gs.currentPlayer = 1;
    gs.turnsLeft = 0;
    gs.hintsUsed = 0;
    gs.computerSeats = 0;
    gs.computerSkill = 0;
    gs.hint = HintMark{};
    gs.demo = false;
}

namespace {

Records recordsAtStart;

}  // namespace

void noteRecordsAtStart() { recordsAtStart = records; }

bool recordsOpen() { return gs.hintsUsed == 0; }

void showHint() {
    ShotPlace from{gs.shooter.side, gs.shooter.position};
    ShotChoice best = bestShot(boardKinds(), gs.shooter.blok.kind, gs.missPenalty, from);
    gs.hint.shown = true;
    gs.hint.side = best.place.side;
    gs.hint.position = best.place.position;
    gs.hint.points = best.scoreChange;
    if (gs.hintsUsed++ == 0) records = recordsAtStart;
}

BoardKinds boardKinds() {
    BoardKinds b;
    for (int c = 0; c < BoardSize; ++c)
        for (int r = 0; r < BoardSize; ++r) b.kind[c][r] = gs.board[c][r].kind;
    return b;
}

uint64_t gameRandomState = 0;
uint64_t fixedGameSeed = 0;

void seedGameRandom(uint64_t seed) { gameRandomState = seed; }

int32_t gameRandomBelow(int32_t n) {
    // splitmix64: one 64-bit word of state, a handful of operations, and the
    // same numbers on every machine.
    uint64_t z = (gameRandomState += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    z ^= z >> 31;
    return n > 1 ? (int32_t)(z % (uint64_t)n) : 0;
}

uint64_t freshGameSeed() {
    if (fixedGameSeed) return fixedGameSeed++;
    static uint64_t count = 0;
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    return ((uint64_t)now.tv_sec << 30) ^ (uint64_t)now.tv_nsec ^ (++count * 0x9E3779B97F4A7C15ULL);
}

BlokType randomKind() { return 1 + gameRandomBelow(6); }

namespace {

// Outside the play area counts as empty; columns/rows 10 and 11 are empty too.
BlokType kindAt(int c, int r) {
    if (c < 0 || r < 0 || c >= BoardCells || r >= BoardCells) return 0;
    return gs.board[c][r].kind;
}

}  // namespace

void newBoard() {
    setBackdropBoardArea();
    gs.input.held = HeldDirections{};

    gs.missPenalty = 0;
    gs.stats.shotsFired = 0;
    gs.stats.destroyedTotal = 0;
    for (int& d : gs.stats.destroyedByKind) d = 0;
    for (int& s : gs.scores) s = 0;
    for (int k = 0; k <= 6; ++k) gs.kindCounts[k] = 0;
    gs.lastShot.points = 0;

    gs.shooter.side = Top;
    gs.shooter.position = 1;
    gs.hint.shown = false;

    for (int r = 0; r < BoardSize; ++r) {
        for (int c = 0; c < BoardSize; ++c) {
            BoardCell& cell = gs.board[c][r];
            // The right and lower neighbours still hold the old board's kinds,
            // and they count too.
            BlokType k;
            do {
                k = randomKind();
                cell.kind = k;
            } while (k == kindAt(c + 1, r) || k == kindAt(c - 1, r) || k == kindAt(c, r + 1) ||
                     k == kindAt(c, r - 1));
            cell.x = cell.targetX = cellHome(c);
            cell.y = cell.targetY = cellHome(r);
            cell.explosionDone = false;
            ++gs.kindCounts[k];
        }
    }
}
