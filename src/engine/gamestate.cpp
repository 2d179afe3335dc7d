#include "engine/gamestate.h"

#include <cstdlib>
#include <ctime>

#include "app/settings.h"
#include "core/coach.h"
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

uint64_t freshGameSeed() {
    if (fixedGameSeed) return fixedGameSeed++;
    static uint64_t count = 0;
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    return ((uint64_t)now.tv_sec << 30) ^ (uint64_t)now.tv_nsec ^ (++count * 0x9E3779B97F4A7C15ULL);
}

RulesState liveRules() {
    RulesState s;
    s.board = boardKinds();
    for (int k = 0; k < 8; ++k) s.kindCounts[k] = gs.kindCounts[k];
    for (int p = 0; p < 7; ++p) s.scores[p] = gs.scores[p];
    s.playerCount = gs.playerCount;
    s.currentPlayer = gs.currentPlayer;
    s.turnsLeft = gs.turnsLeft;
    s.missPenalty = gs.missPenalty;
    s.stats.shotsFired = gs.stats.shotsFired;
    s.stats.destroyedTotal = gs.stats.destroyedTotal;
    for (int k = 0; k < 6; ++k) s.stats.destroyedByKind[k] = gs.stats.destroyedByKind[k];
    s.loaded = gs.shooter.blok.kind;
    s.next = gs.nextBlok.kind;
    s.random = gameRandomState;
    return s;
}

void takeBoard(const BoardKinds& board) {
    for (int c = 0; c < BoardSize; ++c)
        for (int r = 0; r < BoardSize; ++r) gs.board[c][r].kind = board.kind[c][r];
}

void takeCounters(const RulesState& s) {
    for (int k = 0; k < 8; ++k) gs.kindCounts[k] = s.kindCounts[k];
    for (int p = 0; p < 7; ++p) gs.scores[p] = s.scores[p];
    gs.playerCount = s.playerCount;
    gs.currentPlayer = s.currentPlayer;
    gs.turnsLeft = s.turnsLeft;
    gs.missPenalty = s.missPenalty;
    gs.stats.shotsFired = s.stats.shotsFired;
    gs.stats.destroyedTotal = s.stats.destroyedTotal;
    for (int k = 0; k < 6; ++k) gs.stats.destroyedByKind[k] = s.stats.destroyedByKind[k];
    gameRandomState = s.random;
}

void takeRules(const RulesState& s) {
    takeBoard(s.board);
    takeCounters(s);
    gs.shooter.blok.kind = s.loaded;
    gs.nextBlok.kind = s.next;
}

void newBoard() {
    setBackdropBoardArea();
    gs.input.held = HeldDirections{};
    gs.lastShot.points = 0;
    gs.shooter.side = Top;
    gs.shooter.position = 1;
    gs.hint.shown = false;

    takeRules(dealt(liveRules()));
    for (int c = 0; c < BoardSize; ++c)
        for (int r = 0; r < BoardSize; ++r) {
            BoardCell& cell = gs.board[c][r];
            cell.x = cell.targetX = cellHome(c);
            cell.y = cell.targetY = cellHome(r);
            cell.explosionDone = false;
        }
}
