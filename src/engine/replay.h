// Every game records itself: the buttons it read, by frame, the clock's ticks
// as the main thread took them, and a check value every five seconds of play.
// The same game played back reads those buttons and ticks instead, and
// compares the check values. runGame calls the play hooks below; the platform
// calls the input tap and the frame hook.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "app/replayfile.h"
#include "core/rules.h"

// Seconds the game clock has counted that play has not yet taken off
// countdown: the clock's timer adds them on its own thread, the main thread
// takes them at the next frame wait (and a recorded game notes them there).
extern std::atomic<int32_t> pendingClockTicks;
// Takes the pending ticks off countdown now (a replay's ticks while one plays).
void applyClockTicks();
// The game clock starts or stops (the pause page stops it): a replay played
// back holds its ticks to the frames the clock ran.
void noteGameClock(bool running);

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

// The check value of the running game: the core's playCheckValue of the
// rules state with the held directions, the repeat clock, the shooter's side
// and place, the countdown and the credited time.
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
// ... because X asked for the game's review.
bool playbackReviewAsked();
// Playback is over (or was never loaded): back to the live buttons.
void unloadPlayback();

// The most one shot of the running game made, from its start until a hint:
// what this game alone would raise the records to.
struct ShotBests {
    int32_t points = 0;
    int32_t sets = 0;
    int32_t bloks = 0;
};
extern ShotBests gameBests;
// Called where a shot that reached bloks is booked.
void noteShotBests(int32_t points, int32_t sets, int32_t bloks);

// The shots of the running game, each with the state it was fired from: what
// a review looks back over. Emptied when play begins and by a fresh count of
// shots (Reset Game), so that it holds the shots the results count.
struct GameShot {
    RulesState before;
    ShooterSide side;
    int32_t position;
};
extern std::vector<GameShot> gameShots;
// Called as a shot is fired, before the rules take it.
void noteShot(const RulesState& before, ShooterSide side, int32_t position);

// A game seen live while it is played (the ranked daily) hears its recording
// so far every frame, at each check point and at its end. runGame lends the
// listener from the game's def for the game's length.
enum RecordingMoment : int32_t { RecordingFrame, RecordingCheckPoint, RecordingEnd };
using RecordingListener = void (*)(const Replay& soFar, int32_t frame, RecordingMoment moment);
void listenToRecording(RecordingListener listener);

struct PlaybackVerdict {
    bool ended;        // the game came to its end
    bool matched;      // every check value, the length and the header's outcome agree
    int32_t badFrame;  // the first frame found to differ, -1 when none
    // What the game played back did; seconds is the header's time when the
    // frames bear it out (a replay has no wall clock), else the frames' own.
    int32_t scores[6];
    int32_t shots, destroyed, seconds, result, hintsUsed;
    ShotBests bests;
    int32_t creditedTime;  // a finished Relative Timer game's, else 0
    // The first claim of the header the game did not bear out, as
    // "the header claims a score of 9999, the game made 0", or a clock that
    // fell behind its frames; empty when none (or when a check value already
    // differs).
    char claim[112];
};
PlaybackVerdict playbackVerdict();
