/*
 * Flattens the game state into a fixed byte layout and hashes it, so that two runs can be compared
 * by one 32-bit number. putRulesState and getRulesState mirror each other: a change of order or
 * width in one must be made in the other. putPlayState appends the moment of play to the rules
 * state, and the check value functions hash those bytes from a local buffer.
 */
#include "core/checkvalue.h"

#include <initializer_list>

uint8_t* putLittleEndian(uint8_t* out, uint64_t value, int bytes) {
    // Shifting instead of copying memory keeps the host's byte order out: 0x0102 in 4 bytes gives
    // 02 01 00 00.
    for (int i = 0; i < bytes; ++i) *out++ = (uint8_t)(value >> (8 * i));
    return out;
}

uint8_t* putRulesState(uint8_t* out, const RulesState& s) {
    // Named all at once: a field added to the state stops this compiling
    // until it is written too.
    const auto& [board, kindCounts, scores, playerCount, currentPlayer, turnsLeft, missPenalty, stats,
                 loaded, next, random] = s;
    const auto& [shotsFired, destroyedTotal, destroyedByKind] = stats;
    const auto& [kinds] = board;
    auto put = [&out](int32_t v) { out = putLittleEndian(out, (uint32_t)v, 4); };
    for (const auto& column : kinds)
        for (BlokType k : column) put(k);
    for (int32_t v : kindCounts) put(v);
    for (int32_t v : scores) put(v);
    put(playerCount);
    put(currentPlayer);
    put(turnsLeft);
    put(missPenalty);
    put(shotsFired);
    put(destroyedTotal);
    for (int32_t v : destroyedByKind) put(v);
    put(loaded);
    put(next);
    return putLittleEndian(out, random, 8);
}

const uint8_t* getRulesState(const uint8_t* in, RulesState& s) {
    // The same names in the same order as putRulesState.
    auto& [board, kindCounts, scores, playerCount, currentPlayer, turnsLeft, missPenalty, stats, loaded, next,
           random] = s;
    auto& [shotsFired, destroyedTotal, destroyedByKind] = stats;
    auto& [kinds] = board;
    auto get = [&in](int bytes) {
        uint64_t v = 0;
        // Widened before the shift, since the 8-byte random needs shifts of up to 56.
        for (int i = 0; i < bytes; ++i) v |= (uint64_t)*in++ << (8 * i);
        return v;
    };
    auto get32 = [&get]() { return (int32_t)(uint32_t)get(4); };
    for (auto& column : kinds)
        for (BlokType& k : column) k = get32();
    for (int32_t& v : kindCounts) v = get32();
    for (int32_t& v : scores) v = get32();
    playerCount = get32();
    currentPlayer = get32();
    turnsLeft = get32();
    missPenalty = get32();
    shotsFired = get32();
    destroyedTotal = get32();
    for (int32_t& v : destroyedByKind) v = get32();
    loaded = get32();
    next = get32();
    random = get(8);
    return in;
}

uint32_t checkHash(const uint8_t* bytes, size_t size) {
    uint32_t h = 2166136261u;
    for (size_t i = 0; i < size; ++i) h = (h ^ bytes[i]) * 16777619u;
    return h;
}

uint32_t stateCheckValue(const RulesState& s) {
    uint8_t bytes[RulesStateBytes];
    // The end pointer gives the length to hash; a state that grows needs RulesStateBytes raised
    // too, or the buffer overflows.
    return checkHash(bytes, (size_t)(putRulesState(bytes, s) - bytes));
}

uint8_t* putPlayState(uint8_t* out, const RulesState& s, const PlayMoment& m) {
    uint8_t* p = putRulesState(out, s);
    // Four one-byte flags and five 4-byte values add 24 bytes: 524 + 24 = 548.
    for (bool b : {m.heldUp, m.heldDown, m.heldLeft, m.heldRight}) *p++ = b ? 1 : 0;
    for (int32_t v : {m.heldFrames, m.side, m.position, m.countdown, m.creditedTime})
        p = putLittleEndian(p, (uint32_t)v, 4);
    return p;
}

uint32_t playCheckValue(const RulesState& s, const PlayMoment& m) {
    uint8_t bytes[PlayStateBytes];
    return checkHash(bytes, (size_t)(putPlayState(bytes, s, m) - bytes));
}
