// Every game records itself: the buttons it read, by frame, the clock's ticks
// as the main thread took them, and a check value every five seconds of play.
// The same game played back reads those buttons and ticks instead, and
// compares the check values. runGame calls the play hooks below; the platform
// calls the input tap and the frame hook.
#pragma once

#include <atomic>
#include <cstdint>

#include "app/replayfile.h"
#include "core/rules.h"

// Seconds the game clock has counted that play has not yet taken off
// countdown: the clock's timer adds them on its own thread, the main thread
// takes them at the next frame wait (and a recorded game notes them there).
extern std::atomic<int32_t> pendingClockTicks;
// Takes the pending ticks off countdown now (a replay's ticks while one plays).
void applyClockTicks();

// At the start of a game, before the deal: the seed the game deals from (a
// fresh one, or the replay's while one plays). The deal looks at the board it
// replaces: it is noted for the recording, or put back as the replay had it.
uint64_t gameSeed();
// Play begins: frame 0 of the replay. Records, unless saves are held; seed is
// the one gameSeed gave.
void beginPlay(int32_t level, uint64_t seed);
// Play has ended, the end-of-game records are set: a recorded game is kept
// (the last game, any record it set, a challenge's best); a played one is
// judged, and from here the results read the viewer's buttons.
void endPlay(int32_t result);

// The running game as bytes, the same on every machine: the whole rules state
// (putRulesState), then the held directions (one byte each: up, down, left,
// right), the repeat clock, the shooter's side and place, the countdown and the
// credited time (little-endian 32 bits each). Returns how many it wrote.
constexpr size_t PlayStateBytes = RulesStateBytes + 4 + 5 * 4;
size_t playStateBytes(uint8_t* out);
// The check value of the running game: 32-bit FNV-1a of those bytes.
uint32_t gameCheckValue();

// The next game plays this replay (runGame of the game its header names).
// Verifying, a mismatch stops it at once.
void loadPlayback(const Replay& replay, bool verifying);
// A replay is loaded for the next game or playing now: no goal dialog, no
// clock timer (the replay's ticks drive the clock).
bool playbackInUse();
// ... and it is being verified: no results screen either.
bool playbackVerifying();
// START from the viewer, or the game has run past its recording: the game is
// to end at once, without results.
bool playbackLeaving();
// Playback is over (or was never loaded): back to the live buttons.
void unloadPlayback();

struct PlaybackVerdict {
    bool ended;        // the game came to its end
    bool matched;      // every check value, the length and the outcome agree
    int32_t badFrame;  // the first frame found to differ, -1 when none
    int32_t scores[6];
};
PlaybackVerdict playbackVerdict();
