/*
 * Holds the one global game record and the steps that set it up: resetGameState clears it,
 * freshGameSeed supplies a seed, and freshBoardView puts cells, shooter and hint mark at their
 * starting places. Hints are tied to the records: noteRecordsAtStart keeps a copy, and the first
 * hint puts that copy back.
 */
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
    // The generator goes on: a scripted run deals as it did after start-up.
    const uint64_t random = gs.rules.random;
    gs.rules = RulesState{};
    gs.rules.random = random;
    gs.rules.playerCount = 1;
    gs.rules.currentPlayer = 1;
    gs.shooter = Shooter{};
    gs.nextBlok = BoardCell{};
    gs.lastShot = ShotOutcome{};
    gs.input = PlayInput{};
    gs.mode = FreePlay;
    gs.endCode = Running;
    gs.goalText = "";
    gs.countdown.store(0);
    gs.creditedTime = 0;
    gs.startSeconds = 0;
    gs.endSeconds = 0;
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
    if (gs.hintsOff) return;
    ShotPlace from{gs.shooter.side, gs.shooter.position};
    ShotChoice best = bestShot(gs.rules.board, gs.rules.loaded, gs.rules.missPenalty, from);
    gs.hint.shown = true;
    gs.hint.side = best.place.side;
    gs.hint.position = best.place.position;
    gs.hint.points = best.scoreChange;
    // Only the first hint finds the count at 0 and takes back records made since the start;
    // recordsOpen is false from then on. noteRecordsAtStart has to run at each start, or an older
    // copy would return.
    if (gs.hintsUsed++ == 0) records = recordsAtStart;
}

uint64_t fixedGameSeed = 0;

uint64_t freshGameSeed() {
    // A fixed seed of 7 gives 7, 8, 9 to successive calls; 0 means none is fixed.
    if (fixedGameSeed) return fixedGameSeed++;
    static uint64_t count = 0;
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    // The count keeps two seeds apart when both calls read the same time.
    return ((uint64_t)now.tv_sec << 30) ^ (uint64_t)now.tv_nsec ^ (++count * 0x9E3779B97F4A7C15ULL);
}

void freshBoardView() {
    setBackdropBoardArea();
    gs.input.held = HeldDirections{};
    gs.lastShot.points = 0;
    gs.shooter.side = Top;
    gs.shooter.position = 1;
    gs.hint.shown = false;
    for (int c = 0; c < BoardSize; ++c)
        for (int r = 0; r < BoardSize; ++r) {
            BoardCell& cell = gs.board[c][r];
            // Position and target are set alike, so no cell has any way left to travel.
            cell.x = cell.targetX = cellHome(c);
            cell.y = cell.targetY = cellHome(r);
            cell.explosionDone = false;
        }
}
