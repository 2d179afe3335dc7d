// The stars and the music order come from rand(). The browser's C library
// draws another sequence from the same seed than the desktop's (glibc), so the
// web build brings glibc's generator, and the screens match the desktop's:
// an additive feedback generator, r[i] = r[i-3] + r[i-31], seeded by the
// minimal standard generator, its first 310 values dropped, each output
// shifted right by one.
#ifdef __EMSCRIPTEN__

#include <cstdint>
#include <cstdlib>

namespace {

struct Generator {
    int32_t r[34];
    int front = 3;  // r[front] is i-31 and r[(front + 28) % 31] is i-3, in a ring of 31
    bool seeded = false;
};
Generator g;

void seed(unsigned value) {
    int32_t word = value == 0 ? 1 : (int32_t)value;
    int32_t ring[31];
    ring[0] = word;
    for (int i = 1; i < 31; ++i) {
        // 16807 * word mod (2^31 - 1) without overflow (Schrage), as glibc does.
        int32_t hi = word / 127773, lo = word % 127773;
        word = 16807 * lo - 2836 * hi;
        if (word < 0) word += 2147483647;
        ring[i] = word;
    }
    for (int i = 0; i < 31; ++i) g.r[i] = ring[i];
    g.front = 3;
    g.seeded = true;
    for (int i = 0; i < 310; ++i) std::rand();
}

}  // namespace

extern "C" void srand(unsigned value) { seed(value); }

extern "C" int rand() {
    if (!g.seeded) seed(1);
    // The ring holds the last 31 values, oldest at front.
    int back3 = (g.front + 28) % 31;
    uint32_t next = (uint32_t)g.r[g.front] + (uint32_t)g.r[back3];
    g.r[g.front] = (int32_t)next;
    g.front = (g.front + 1) % 31;
    return (int)(next >> 1);
}

#endif
