// The state as bytes that read the same on every machine, and the check
// values a replay or an online game compares.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/rules.h"

// One integer, little-endian, in `bytes` bytes; returns the end.
uint8_t* putLittleEndian(uint8_t* out, uint64_t value, int bytes);

// Every field of RulesState in the order declared, each integer little-endian
// (the board column by column). Writes RulesStateBytes; returns the end.
constexpr size_t RulesStateBytes = 524;
uint8_t* putRulesState(uint8_t* out, const RulesState& s);
// Reads what putRulesState wrote; returns the end.
const uint8_t* getRulesState(const uint8_t* in, RulesState& s);

// FNV-1a over bytes.
uint32_t checkHash(const uint8_t* bytes, size_t size);

// The check value of a rules state alone (an online game's shots).
uint32_t stateCheckValue(const RulesState& s);

// What a replay's check value also covers: the parts of play the view keeps.
struct PlayMoment {
    bool heldUp, heldDown, heldLeft, heldRight;
    int32_t heldFrames;  // the repeat clock of the held directions
    int32_t side;        // where the shooter stands
    int32_t position;
    int32_t countdown;
    int32_t creditedTime;
};
constexpr size_t PlayStateBytes = RulesStateBytes + 4 + 5 * 4;
// The state and the moment as bytes; writes PlayStateBytes, returns the end.
uint8_t* putPlayState(uint8_t* out, const RulesState& s, const PlayMoment& m);
// A replay's check value: the hash of putPlayState's bytes.
uint32_t playCheckValue(const RulesState& s, const PlayMoment& m);
