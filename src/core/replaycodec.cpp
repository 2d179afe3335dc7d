/*
 * Turns a recorded game into a compact byte string and back, and derives a 64-bit digest that
 * identifies a game by its settings and inputs. Encoding writes a fixed-width header, three
 * counts, then events, ticks and check values, with frames stored as differences from the entry
 * before. Decoding reads in exactly that order through one bounds-checked cursor, so a field added
 * or moved on one side must change on the other too. It stops at the first problem and puts a
 * readable reason in the caller's buffer.
 */
#include "core/replaycodec.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/checkvalue.h"
#include "core/rules.h"

namespace {

constexpr char Magic[8] = {'T', 'R', 'O', 'K', 'A', 'R', 'P', 'L'};
// These limits are applied only when decoding; the encoder writes whatever it is given.
constexpr uint32_t MaxPolls = 1000;
constexpr uint32_t MaxTicksAtOnce = 100000;
// An average over the whole replay, not a cap on a single frame: the decoder compares the total
// event count with 64 times the number of frames.
constexpr uint64_t MaxEventsPerFrame = 64;

// The buffer holds eight bytes, so bytes must not exceed 8.
void putBytes(std::vector<uint8_t>& out, uint64_t v, int bytes) {
    uint8_t b[8];
    out.insert(out.end(), b, putLittleEndian(b, v, bytes));
}

void put32(std::vector<uint8_t>& out, uint32_t v) { putBytes(out, v, 4); }
void put64(std::vector<uint8_t>& out, uint64_t v) { putBytes(out, v, 8); }

// Seven bits a byte, low first: most deltas take one byte.
void putVar(std::vector<uint8_t>& out, uint32_t v) {
    // The top bit says that another byte follows. 300 goes out as 0xAC (its low seven bits, 0x2C,
    // plus the flag) and then 0x02.
    while (v >= 0x80) {
        out.push_back((uint8_t)(v | 0x80));
        v >>= 7;
    }
    out.push_back((uint8_t)v);
}

// A cursor whose failure sticks: once a read runs short, p jumps to end, so later reads fail too
// and give 0. Callers can therefore read a whole run of fields and test short_ once afterwards.
struct Reader {
    const uint8_t* p;
    const uint8_t* end;
    bool short_ = false;

    size_t left() const { return (size_t)(end - p); }
    // Only checks that n bytes are there; the caller moves p itself.
    bool take(size_t n) {
        if (left() < n) {
            short_ = true;
            p = end;
            return false;
        }
        return true;
    }
    uint32_t u32() {
        if (!take(4)) return 0;
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= (uint32_t)*p++ << (8 * i);
        return v;
    }
    int32_t i32() { return (int32_t)u32(); }
    uint64_t u64() {
        if (!take(8)) return 0;
        uint64_t v = 0;
        for (int i = 0; i < 8; ++i) v |= (uint64_t)*p++ << (8 * i);
        return v;
    }
    uint8_t u8() {
        if (!take(1)) return 0;
        return *p++;
    }
    // At most five bytes, no needless ones (one spelling for each number);
    // anything else reads as bad.
    bool var(uint32_t* v) {
        // Five groups of seven bits can carry 35 bits, so the sum is kept in 64 and anything
        // beyond 32 bits is refused.
        uint64_t value = 0;
        for (int shift = 0; shift < 35; shift += 7) {
            if (!take(1)) return false;
            uint8_t b = *p++;
            value |= (uint64_t)(b & 0x7f) << shift;
            if (!(b & 0x80)) {
                // A last byte of zero after others adds nothing: 0x80 0x00 would be a second
                // spelling of 0.
                if (value > 0xffffffffu || (b == 0 && shift > 0)) return false;
                *v = (uint32_t)value;
                return true;
            }
        }
        // A fifth byte that still promises another ends here with short_ unset, so callers report
        // damage and not a cut file.
        return false;
    }
};

void say(char* why, size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));
void say(char* why, size_t size, const char* format, ...) {
    // The reason is optional: a null buffer or a zero size just drops it.
    if (!why || size == 0) return;
    va_list args;
    va_start(args, format);
    std::vsnprintf(why, size, format, args);
    va_end(args);
}

bool inRange(int32_t v, int32_t low, int32_t high) { return v >= low && v <= high; }

// The header's values as the game could have written them; the first that is
// not names itself.
const char* badHeaderField(const ReplayHeader& h) {
    if (!inRange(h.mode, 0, 5)) return "mode";
    // Challenges play under ChallengeMode or a timer's or No-Miss's rules.
    if (!inRange(h.level, 0, 25) || (h.mode == 1 && h.level == 0) ||
        (h.level > 0 && (h.mode == 0 || h.mode == 2)))
        return "level";
    bool multi = h.mode == 2;
    if (multi ? !inRange(h.players, 2, 6) : h.players != 1) return "players";
    if (!inRange(h.turnLimit, 0, 1000)) return "turn limit";
    // Outside mode 2 players is already known to be 1, so the upper bound is 0; in mode 2 every
    // seat may be a computer's.
    if (!inRange(h.computerSeats, 0, h.players - (multi ? 0 : 1))) return "computer seats";
    if (!inRange(h.computerSkill, 0, 3)) return "computer skill";
    if (h.blokSpeedStep != 2 && h.blokSpeedStep != 4 && h.blokSpeedStep != 8) return "blok speed";
    if (!inRange(h.blokSet, 1, 2)) return "blok set";
    if (!inRange(h.result, ReplayStopped, ReplayAbandoned)) return "result";
    if (!inRange(h.frames, 0, ReplayMaxFrames)) return "length";
    if (!inRange(h.shots, 0, h.frames)) return "shots";
    // With no shots at all, up to 100 are still accepted.
    if (!inRange(h.destroyed, 0, 100 * (h.shots + 1))) return "bloks destroyed";
    if (!inRange(h.hintsUsed, 0, h.frames)) return "hints";
    if (!inRange(h.seconds, 0, 10 * 24 * 3600)) return "time";
    // The text needs a terminating zero within its fixed field, or reading it as a C string would
    // run past the end.
    if (std::memchr(h.gameVersion, 0, sizeof h.gameVersion) == nullptr) return "game version";
    for (const auto& column : h.previousBoard)
        for (uint8_t kind : column)
            if (kind > 6) return "board";
    return nullptr;
}

}  // namespace

// Events and ticks must be in frame order: a step backwards would wrap to a huge unsigned
// difference, which the decoder refuses.
std::vector<uint8_t> encodeReplay(const Replay& r) {
    std::vector<uint8_t> out;
    out.reserve(160 + 4 * r.events.size() + 4 * r.ticks.size() + 4 * r.checks.size());
    const ReplayHeader& h = r.header;
    for (char c : Magic) out.push_back((uint8_t)c);
    put32(out, (uint32_t)h.formatVersion);
    put32(out, (uint32_t)h.rulesVersion);
    for (char c : h.gameVersion) out.push_back((uint8_t)c);
    for (int32_t v : {h.mode, h.level}) put32(out, (uint32_t)v);
    put64(out, h.seed);
    for (int32_t v : {h.players, h.turnLimit, h.computerSeats, h.computerSkill, h.blokSpeedStep, h.blokSet})
        put32(out, (uint32_t)v);
    put64(out, (uint64_t)h.date);
    for (const auto& column : h.previousBoard) out.insert(out.end(), column, column + 10);
    for (int32_t s : h.scores) put32(out, (uint32_t)s);
    for (int32_t v : {h.shots, h.destroyed, h.seconds, h.result, h.hintsUsed, h.frames})
        put32(out, (uint32_t)v);

    put32(out, (uint32_t)r.events.size());
    put32(out, (uint32_t)r.ticks.size());
    put32(out, (uint32_t)r.checks.size());
    // Events at frames 100, 100 and 130 are stored as 100, 0 and 30. The ticks start again from 0.
    int32_t last = 0;
    for (const ReplayEvent& e : r.events) {
        putVar(out, (uint32_t)(e.frame - last));
        putVar(out, (uint32_t)e.polls);
        out.push_back(e.code);
        last = e.frame;
    }
    last = 0;
    for (const ReplayTick& t : r.ticks) {
        putVar(out, (uint32_t)(t.frame - last));
        putVar(out, (uint32_t)t.count);
        last = t.frame;
    }
    for (uint32_t c : r.checks) put32(out, c);
    return out;
}

// The replay is reset first and filled as reading goes, so after a false return it may hold part
// of the data and should not be used.
bool decodeReplay(const uint8_t* data, size_t size, Replay* replay, char* why, size_t whySize) {
    *replay = Replay{};
    if (size == 0) {
        say(why, whySize, "empty file");
        return false;
    }
    // A file shorter than the magic is compared as far as it goes. Five matching bytes pass here,
    // the next read runs short, and the answer is "cut short" instead of a wrong file type.
    size_t magicPart = size < sizeof Magic ? size : sizeof Magic;
    if (std::memcmp(data, Magic, magicPart) != 0) {
        say(why, whySize, "not a Troka replay");
        return false;
    }
    Reader in{data, data + size};
    in.p += magicPart;
    ReplayHeader& h = replay->header;
    h.formatVersion = in.i32();
    // A short read gives 0, which would look like an impossible version, so each version test
    // waits on short_. The versions come before the rest because another format may lay out what
    // follows differently.
    if (!in.short_ && h.formatVersion > ReplayFormatVersion) {
        say(why, whySize, "made by a newer Troka (replay format %d; this one reads up to %d)",
            (int)h.formatVersion, (int)ReplayFormatVersion);
        return false;
    }
    if (!in.short_ && h.formatVersion < 1) {
        say(why, whySize, "damaged: replay format %d", (int)h.formatVersion);
        return false;
    }
    // Its check values were taken another way; comparing them would only
    // report a difference that is not there.
    if (!in.short_ && h.formatVersion < ReplayFormatVersion) {
        say(why, whySize, "made by an older Troka (replay format %d; this one reads %d)", (int)h.formatVersion,
            (int)ReplayFormatVersion);
        return false;
    }
    h.rulesVersion = in.i32();
    if (!in.short_ && h.rulesVersion != RulesVersion) {
        say(why, whySize, "recorded under other rules (rules %d; this build plays rules %d)",
            (int)h.rulesVersion, (int)RulesVersion);
        return false;
    }
    if (in.take(sizeof h.gameVersion)) {
        std::memcpy(h.gameVersion, in.p, sizeof h.gameVersion);
        in.p += sizeof h.gameVersion;
    }
    h.mode = in.i32();
    h.level = in.i32();
    h.seed = in.u64();
    for (int32_t* v : {&h.players, &h.turnLimit, &h.computerSeats, &h.computerSkill, &h.blokSpeedStep,
                       &h.blokSet})
        *v = in.i32();
    h.date = (int64_t)in.u64();
    if (in.take(sizeof h.previousBoard)) {
        std::memcpy(h.previousBoard, in.p, sizeof h.previousBoard);
        in.p += sizeof h.previousBoard;
    }
    for (int32_t& s : h.scores) s = in.i32();
    for (int32_t* v : {&h.shots, &h.destroyed, &h.seconds, &h.result, &h.hintsUsed, &h.frames})
        *v = in.i32();
    // Declarators in one declaration are initialised left to right, which matches the order the
    // counts were written in.
    uint32_t events = in.u32(), ticks = in.u32(), checks = in.u32();
    if (in.short_) {
        say(why, whySize, "cut short");
        return false;
    }
    if (const char* field = badHeaderField(h)) {
        say(why, whySize, "damaged: impossible %s in the header", field);
        return false;
    }
    // Events come a few a frame, ticks at most one entry a frame.
    uint64_t frames = (uint64_t)h.frames + 1;
    // Frames run from 0 to h.frames inclusive, hence the one added. The number of checks is fixed
    // by the length: one, plus one for each full ReplayCheckFrames.
    if (events > MaxEventsPerFrame * frames || ticks > frames ||
        checks != (uint32_t)(h.frames / ReplayCheckFrames + 1)) {
        say(why, whySize, "damaged: absurd counts (%u events, %u ticks, %u checks for %d frames)", events,
            ticks, checks, (int)h.frames);
        return false;
    }
    // Every entry takes at least three, two and four bytes.
    if (events > in.left() / 3 || ticks > in.left() / 2 || checks > in.left() / 4) {
        say(why, whySize, "cut short");
        return false;
    }

    replay->events.reserve(events);
    // Held in 64 bits so that adding a full 32-bit delta cannot overflow before the comparison
    // with h.frames.
    int64_t frame = 0;
    for (uint32_t i = 0; i < events; ++i) {
        uint32_t delta = 0, polls = 0;
        bool ok = in.var(&delta) && in.var(&polls);
        uint8_t code = in.u8();
        // Tested before ok, since var also returns false when the bytes run out and that should be
        // named as a cut file.
        if (in.short_) {
            say(why, whySize, "cut short");
            return false;
        }
        frame += delta;
        if (!ok || frame > h.frames) {
            say(why, whySize, "damaged: event %u at a frame past the end (%d)", i, (int)h.frames);
            return false;
        }
        // The top bit is masked off, so a button's code passes with or without it; the other three
        // codes must match exactly.
        bool button = (code & 0x7f) <= ReplayLastButton;
        if (polls > MaxPolls || !(button || code == ReplayFocusLost || code == ReplayQuit || code == ReplayHintsOff)) {
            say(why, whySize, "damaged: event %u makes no sense", i);
            return false;
        }
        replay->events.push_back(ReplayEvent{(int32_t)frame, (int32_t)polls, code});
    }
    replay->ticks.reserve(ticks);
    frame = 0;
    for (uint32_t i = 0; i < ticks; ++i) {
        uint32_t delta = 0, count = 0;
        bool ok = in.var(&delta) && in.var(&count);
        if (in.short_) {
            say(why, whySize, "cut short");
            return false;
        }
        frame += delta;
        if (!ok || frame > h.frames || count == 0 || count > MaxTicksAtOnce) {
            say(why, whySize, "damaged: clock tick %u at an impossible frame or count", i);
            return false;
        }
        replay->ticks.push_back(ReplayTick{(int32_t)frame, (int32_t)count});
    }
    replay->checks.reserve(checks);
    for (uint32_t i = 0; i < checks; ++i) replay->checks.push_back(in.u32());
    if (in.short_) {
        say(why, whySize, "cut short");
        return false;
    }
    // Leftover bytes are refused, so nothing can be appended to a replay and still decode.
    if (in.left() > 0) {
        say(why, whySize, "damaged: %zu bytes after the end", in.left());
        return false;
    }
    return true;
}

// Results, date, ticks and check values stay out, so replays differing only in those share a
// digest. Changing the fields, their order or their widths changes the digest of every game.
uint64_t replayGameDigest(const Replay& replay) {
    const ReplayHeader& h = replay.header;
    std::vector<uint8_t> bytes;
    put64(bytes, h.seed);
    for (auto& column : h.previousBoard) bytes.insert(bytes.end(), column, column + 10);
    for (int32_t v : {h.mode, h.level, h.players, h.turnLimit, h.computerSeats, h.computerSkill, h.blokSpeedStep})
        put32(bytes, (uint32_t)v);
    // The empty polls before an event are left out: they change nothing a
    // player did, and would let a copy pass for another game.
    for (const ReplayEvent& e : replay.events) {
        // The absolute frame, not the stored difference, at a fixed width, so each event takes
        // five bytes and neighbouring entries cannot run together.
        put32(bytes, (uint32_t)e.frame);
        bytes.push_back(e.code);
    }
    uint64_t d = 14695981039346656037ull;  // 64-bit FNV-1a
    // The multiplication wraps modulo 2 to the 64th, as the hash intends.
    for (uint8_t b : bytes) d = (d ^ b) * 1099511628211ull;
    return d;
}
