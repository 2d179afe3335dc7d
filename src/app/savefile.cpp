#include "app/savefile.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

#include "ui/pages.h"

int saveWriteCount = 0;

namespace {

// The fields in file line order.
int32_t* const saveFields[SaveFileLines] = {
    &records.overallHighScore, &settings.blokSpeedStep, &settings.blokSet,
    &settings.volume, &settings.buttonVolume, &records.bestShotScore,
    &records.longestRelTime, &records.noMissHighScore, &records.mostSetsInShot,
    &records.mostBloksInShot, &records.relTimerHighScore, &records.fixedTimerHighScore,
    &spare,
    &challengeProgress[0], &challengeProgress[1], &challengeProgress[2], &challengeProgress[3],
    &challengeProgress[4], &challengeProgress[5], &challengeProgress[6], &challengeProgress[7],
    &challengeProgress[8], &challengeProgress[9], &challengeProgress[10], &challengeProgress[11],
    &challengeProgress[12], &challengeProgress[13], &challengeProgress[14], &challengeProgress[15],
    &challengeProgress[16], &challengeProgress[17], &challengeProgress[18], &challengeProgress[19],
    &challengeProgress[20], &challengeProgress[21], &challengeProgress[22], &challengeProgress[23],
    &challengeProgress[24]};

const char* const SaveTempPath = platform::locations.saveTemp;

// Characters from a string.
struct TextSource {
    const char* p;
    int peek() const { return (unsigned char)*p ? (unsigned char)*p : EOF; }
    void next() {
        if (*p) ++p;
    }
};

// Characters from a file, one character of look-ahead (as scanf has).
struct FileSource {
    FILE* f;
    int peek() {
        int c = std::fgetc(f);
        if (c != EOF) std::ungetc(c, f);
        return c;
    }
    void next() { std::fgetc(f); }
};

int digitValue(int c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 99;
}

// The "%i" conversion: blanks, sign, then 0x hex, leading-zero octal or decimal.
// Like glibc, "0x" without hex digits reads as 0 with the x taken. A number
// beyond 32 bits is consumed but reported as unreadable.
template <class Source>
bool parseFrom(Source& src, int32_t* value) {
    while (src.peek() != EOF && std::isspace(src.peek())) src.next();
    bool negative = false;
    if (src.peek() == '+' || src.peek() == '-') {
        negative = src.peek() == '-';
        src.next();
    }
    int base = 10;
    int64_t magnitude = 0;
    bool any = false;
    if (src.peek() == '0') {
        src.next();
        any = true;
        base = 8;
        if (src.peek() == 'x' || src.peek() == 'X') {
            src.next();
            base = 16;
        }
    }
    const int64_t limit = negative ? 2147483648LL : 2147483647LL;
    bool tooBig = false;
    while (src.peek() != EOF && digitValue(src.peek()) < base) {
        magnitude = magnitude * base + digitValue(src.peek());
        if (magnitude > limit) {
            tooBig = true;
            magnitude = limit;  // keeps the arithmetic in range while the rest is consumed
        }
        any = true;
        src.next();
    }
    if (!any || tooBig) return false;
    *value = (int32_t)(negative ? -magnitude : magnitude);
    return true;
}

}  // namespace

bool parseSaveInt(const char* text, const char** end, int32_t* value) {
    TextSource src{text};
    bool ok = parseFrom(src, value);
    if (end) *end = src.p;
    return ok;
}

int parseSaveValues(const char* text, int32_t* const* fields, int count) {
    const char* p = text;
    for (int i = 0; i < count; ++i) {
        int32_t v;
        if (!parseSaveInt(p, &p, &v)) return i;
        *fields[i] = v;
    }
    return count;
}

bool loadSaveFile() {
    FILE* f = std::fopen(SaveFilePath, "r");
    // Until its first save the game starts from the file it was installed with.
    if (!f && (errno == ENOENT || errno == ENOTDIR)) f = std::fopen(SaveInitialPath, "r");
    if (!f) return false;
    FileSource src{f};
    for (int32_t* field : saveFields) {
        int32_t v;
        if (!parseFrom(src, &v)) break;
        *field = v;
    }
    MenuItem* options = menus.pages[OptionsPage].items;
    if (int32_t item = speedItemForStep(settings.blokSpeedStep)) options[0].value = item;
    options[1].value = settings.blokSet;
    options[2].value = settings.volume;
    std::fclose(f);
    return true;
}

void writeSaveFile() {
    ++saveWriteCount;
    if (int32_t step = speedStepForItem(menus.pages[OptionsPage].items[0].value))
        settings.blokSpeedStep = step;

    // A new file beside the old one, renamed over it only once it is complete,
    // so a crash or power loss never leaves a cut-off file. When the medium
    // refuses the write we carry on with the values in memory.
    if (!platform::prepareSaveFolder()) return;
    FILE* f = std::fopen(SaveTempPath, "w");
    if (!f) return;
    bool ok = true;
    for (int32_t* field : saveFields) ok = ok && std::fprintf(f, "%i\n", (int)*field) > 0;
    ok = ok && std::fflush(f) == 0 && fsync(fileno(f)) == 0;
    ok = std::fclose(f) == 0 && ok;
    if (!ok || std::rename(SaveTempPath, SaveFilePath) != 0) {
        std::remove(SaveTempPath);
        return;
    }
    // Make the rename itself durable.
    int dir = open(platform::locations.saveDir, O_RDONLY | O_DIRECTORY);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
}
