#include "core/checkvalue.h"

#include <initializer_list>

uint8_t* putLittleEndian(uint8_t* out, uint64_t value, int bytes) {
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

uint32_t checkHash(const uint8_t* bytes, size_t size) {
    uint32_t h = 2166136261u;
    for (size_t i = 0; i < size; ++i) h = (h ^ bytes[i]) * 16777619u;
    return h;
}

uint32_t stateCheckValue(const RulesState& s) {
    uint8_t bytes[RulesStateBytes];
    return checkHash(bytes, (size_t)(putRulesState(bytes, s) - bytes));
}

uint8_t* putPlayState(uint8_t* out, const RulesState& s, const PlayMoment& m) {
    uint8_t* p = putRulesState(out, s);
    for (bool b : {m.heldUp, m.heldDown, m.heldLeft, m.heldRight}) *p++ = b ? 1 : 0;
    for (int32_t v : {m.heldFrames, m.side, m.position, m.countdown, m.creditedTime})
        p = putLittleEndian(p, (uint32_t)v, 4);
    return p;
}

uint32_t playCheckValue(const RulesState& s, const PlayMoment& m) {
    uint8_t bytes[PlayStateBytes];
    return checkHash(bytes, (size_t)(putPlayState(bytes, s, m) - bytes));
}
