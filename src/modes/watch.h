// Watching a replay and checking one, both through the real game.
#pragma once

#include "app/replayfile.h"
#include "engine/replay.h"
#include "modes/modes.h"

// The setup a replay was recorded with.
GameSetup replaySetup(const ReplayHeader& header);
// Plays a replay on the screen, with the speed, blok set, players and seed it
// was recorded with, as the game it names. R held runs it four times as fast,
// START leaves. Nothing reaches the save or the records, and the settings are
// as before afterwards. Returns with the doors closed; the caller draws its
// own screen and opens them. def is the game its header names
// (gameForReplay in modes/challenges).
// X while it plays leaves it for the game's review (reviewReplay).
void watchReplay(const Replay& replay, const GameDef& def);
// The review page of a replay's whole game, played through unseen first.
// Returns with the doors closed, as watchReplay.
void reviewReplay(const Replay& replay, const GameDef& def);
// Plays it as fast as the machine allows, without the results screen, and
// says whether every check value agreed and the header claims only what the
// game did.
PlaybackVerdict verifyReplay(const Replay& replay, const GameDef& def);
