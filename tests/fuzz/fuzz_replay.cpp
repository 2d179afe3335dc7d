// libFuzzer target for the replay reader (built by tools/fuzz-replay.sh).
//
// An input is a replay file's bytes. The reader must either refuse it with one
// line that names what is wrong, or accept it; an accepted replay must encode
// back to exactly the bytes read (the format has one spelling of each value),
// and what it holds must be what the game could have recorded.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "app/replayfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Replay r;
    char why[200];
    std::memset(why, 0, sizeof why);
    if (!decodeReplay(data, size, &r, why, sizeof why)) {
        if (!why[0] || std::strchr(why, '\n')) std::abort();
        return 0;
    }
    std::vector<uint8_t> again = encodeReplay(r);
    if (again.size() != size || std::memcmp(again.data(), data, size) != 0) std::abort();
    const ReplayHeader& h = r.header;
    if (h.frames < 0 || h.frames > ReplayMaxFrames) std::abort();
    if (r.checks.size() != (size_t)(h.frames / ReplayCheckFrames + 1)) std::abort();
    int32_t last = 0;
    for (const ReplayEvent& e : r.events) {
        if (e.frame < last || e.frame > h.frames) std::abort();
        last = e.frame;
    }
    last = 0;
    for (const ReplayTick& t : r.ticks) {
        if (t.frame < last || t.frame > h.frames || t.count <= 0) std::abort();
        last = t.frame;
    }
    return 0;
}
