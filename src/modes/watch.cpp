#include "modes/watch.h"

#include "app/assets.h"
#include "app/savefile.h"
#include "app/settings.h"
#include "modes/modes.h"
#include "ui/draw.h"
#include "ui/pages.h"

namespace {

// The board stays behind the doors; the caller puts its own screen there.
void keepBoard() {}

PlaybackVerdict playThrough(const Replay& replay, GameDef def, bool verifying) {
    const ReplayHeader& h = replay.header;
    def.endScreen = keepBoard;

    holdSaves();
    const int32_t blokSet = settings.blokSet;
    settings.blokSpeedStep = h.blokSpeedStep;
    menus.pages[OptionsPage].items[0].value = speedItemForStep(h.blokSpeedStep);
    MenuItem* players = menus.pages[MultiPlayerPage].items;
    players[0].value = h.players;
    players[1].value = h.turnLimit;
    players[2].value = h.computerSeats;
    players[3].value = h.computerSkill;

    loadPlayback(replay, verifying);
    runGame(def);
    PlaybackVerdict verdict = playbackVerdict();
    unloadPlayback();
    // An abandoned game leaves this for a grid that is not there.
    gameAbandoned = false;

    releaseSaves();
    // The recorded game may have switched the blok set from its pause page.
    if (settings.blokSet != blokSet && assets.screen) loadBlokSetPictures(settings.blokSet, true);
    return verdict;
}

}  // namespace

void watchReplay(const Replay& replay, const GameDef& def) {
    playThrough(replay, def, false);
    closeDoors(MainPage);
}

PlaybackVerdict verifyReplay(const Replay& replay, const GameDef& def) { return playThrough(replay, def, true); }
