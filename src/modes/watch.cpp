#include "modes/watch.h"

#include "app/assets.h"
#include "app/savefile.h"
#include "app/settings.h"
#include "modes/modes.h"
#include "modes/review.h"
#include "ui/dialogs.h"
#include "ui/draw.h"
#include "ui/pages.h"

namespace {

// The board stays behind the doors; the caller puts its own screen there.
void keepBoard() {}

PlaybackVerdict playThrough(const Replay& replay, GameDef def, bool verifying, bool* reviewAsked = nullptr) {
    def.endScreen = keepBoard;

    holdSaves();
    loadPlayback(replay, verifying);
    runGame(replaySetup(replay.header), def);
    PlaybackVerdict verdict = playbackVerdict();
    if (reviewAsked) *reviewAsked = playbackReviewAsked();
    unloadPlayback();
    // An abandoned game leaves this for a grid that is not there.
    gameAbandoned = false;

    releaseSaves();
    // The player's own set again: the recorded game showed its own, and may
    // have switched it on its pause page.
    showBlokSet(settings.blokSet);
    applyVolume();
    return verdict;
}

}  // namespace

GameSetup replaySetup(const ReplayHeader& h) {
    GameSetup setup;
    setup.mode = h.mode;
    setup.level = h.level;
    setup.players = h.players;
    setup.turnLimit = h.turnLimit;
    setup.computerSeats = h.computerSeats;
    setup.computerSkill = h.computerSkill;
    setup.blokSpeedStep = h.blokSpeedStep;
    setup.blokSet = h.blokSet;
    return setup;
}

void watchReplay(const Replay& replay, const GameDef& def) {
    bool reviewAsked = false;
    playThrough(replay, def, false, &reviewAsked);
    closeDoors(MainPage);
    if (reviewAsked) reviewReplay(replay, def);
}

void reviewReplay(const Replay& replay, const GameDef& def) {
    // The whole game, however far it was watched: played through unseen.
    playThrough(replay, def, true);
    std::vector<ReviewShot> shots = reviewGame(gameShots);
    showReview(shots, reviewSummary(shots, replay.header.players, replay.header.computerSeats));
    closeDoors(MainPage);
}

PlaybackVerdict verifyReplay(const Replay& replay, const GameDef& def) { return playThrough(replay, def, true); }
