// A replay as bytes: who played what, with which seed, and the buttons by
// frame, the clock's ticks and check values along the way. Plain data and a
// strict reader; the files on disk are the game's (app/replayfile).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The layout of the file and how its check values are taken. A reader refuses
// a newer one and an older one alike, each with its own line.
// 2: check values hash the whole state as little-endian bytes.
constexpr int32_t ReplayFormatVersion = 2;
// Check values and the end are compared once every this many frames of play
// (five seconds at 30 frames a second).
constexpr int32_t ReplayCheckFrames = 150;
// Six hours of play; a longer file is damaged.
constexpr int32_t ReplayMaxFrames = 30 * 60 * 60 * 6;

// How the recorded game ended: GameEnd's Stopped and Reached, or left from the
// pause page.
enum ReplayResult : int32_t { ReplayStopped = 1, ReplayReached = 2, ReplayAbandoned = 3 };

// The first two event codes past the buttons; a button is 0..ReplayLastButton
// (the console's and the desktop's hint key), plus ReplayDown when pressed.
// ReplayHintsOff, at frame 0: a game played with no hints to be had (its
// pause page has no "Show Hint"), so its playback has none either.
enum ReplayCode : uint8_t { ReplayFocusLost = 0x40, ReplayQuit = 0x41, ReplayHintsOff = 0x42, ReplayDown = 0x80 };
constexpr uint8_t ReplayLastButton = 19;
// Far beyond six hours of the busiest thumbs; a reader refuses more before it
// allocates anything.
constexpr size_t ReplayMaxFileSize = 16u << 20;

struct ReplayHeader {
    int32_t formatVersion = ReplayFormatVersion;
    int32_t rulesVersion = 0;
    char gameVersion[16] = "";
    int32_t mode = 0;           // GameMode
    int32_t level = 0;          // 1..25 for a challenge, else 0
    uint64_t seed = 0;
    int32_t players = 1;        // 1, or 2..6 in Multi-Player
    int32_t turnLimit = 0;      // Multi-Player's turns
    int32_t computerSeats = 0;  // the last seats that were computers
    int32_t computerSkill = 0;
    int32_t blokSpeedStep = 2;  // 2, 4 or 8
    int32_t blokSet = 1;
    int64_t date = 0;           // seconds since the epoch, when play began
    // The board the deal replaced, [column][row]: the deal avoids its kinds
    // beside each new cell, so the same seed needs it to deal the same board.
    uint8_t previousBoard[10][10] = {};
    // The outcome.
    int32_t scores[6] = {};
    int32_t shots = 0;
    int32_t destroyed = 0;
    int32_t seconds = 0;        // time taken, as the results show it
    int32_t result = ReplayStopped;
    int32_t hintsUsed = 0;
    int32_t frames = 0;         // frames of play, from the first after the start to the end
};

struct ReplayEvent {
    int32_t frame;   // of play
    int32_t polls;   // empty polls in that frame before this event
    uint8_t code;
};

struct ReplayTick {
    int32_t frame;
    int32_t count;  // seconds the clock went down at that frame
};

struct Replay {
    ReplayHeader header;
    std::vector<ReplayEvent> events;
    std::vector<ReplayTick> ticks;
    // checks[i] is taken at frame (i + 1) x ReplayCheckFrames; the last one at
    // header.frames, the end.
    std::vector<uint32_t> checks;
};

// The fewest seconds an honest game clock takes off over `frames` frames that
// it ran in one go: one for every 30, less the part-second lost where it
// started (its timer restarts on leaving the pause page, and a tick lands at
// the frame after it came). A slow machine only ticks more per frame.
constexpr int32_t leastClockTicks(int32_t frames) { return frames >= 60 ? frames / 30 - 1 : 0; }

// What makes two replays the same game, whoever sends them: the seed, the
// board the deal replaced, the setup that changes play and the buttons by
// frame. Not the header's versions, date or outcome, nor the blok set's
// pictures: a copy with those changed is still the same game.
uint64_t replayGameDigest(const Replay& replay);

// The bytes of a replay.
std::vector<uint8_t> encodeReplay(const Replay& replay);
// Strict: true only for a whole, sane replay of this format and these rules.
// Otherwise false, with one plain line saying what is wrong in why.
bool decodeReplay(const uint8_t* data, size_t size, Replay* replay, char* why, size_t whySize);
