// libFuzzer target for the save-file reader (built by tools/fuzz-save.sh).
//
// An input is a save file and a backup: byte 0 says which files exist (bit 0
// the save file, bit 1 the backup, bit 2 a stale temporary, bit 3 write and
// read back), bytes 1-2 the length of the save file's part, the rest the two
// files' bytes. Each input is read three ways and the results compared:
//  - the game's loadSaveFile, from real files;
//  - the game's parseSaveValues, from text;
//  - a reading of its own here, which converts with strtoll and checks each
//    value against sscanf's "%i".
// It then applies the loading rules (backup, ranges, level 1) itself and
// expects the same 38 values, Options items, result and message.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>

#include "app/savefile.h"
#include "app/settings.h"

namespace {

constexpr int Lines = SaveFileLines;

bool space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

int digitIn(char c, int base) {
    int v = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : 99;
    return v < base ? v : -1;
}

// One "%i" value from text at *pos: true with the value when it is a number
// that fits 32 bits; *pos moves past what the conversion takes either way.
bool referenceValue(std::string_view text, size_t* pos, int32_t* value) {
    size_t p = *pos;
    while (p < text.size() && space(text[p])) ++p;
    size_t start = p;
    if (p < text.size() && (text[p] == '+' || text[p] == '-')) ++p;
    size_t digitsFrom = p;
    int base = 10;
    if (p < text.size() && text[p] == '0') {
        base = 8;
        if (p + 1 < text.size() && (text[p + 1] == 'x' || text[p + 1] == 'X')) {
            base = 16;
            p += 2;
            digitsFrom = p;
        }
    }
    while (p < text.size() && digitIn(text[p], base) >= 0) ++p;
    *pos = p;
    std::string digits(text.substr(digitsFrom, p - digitsFrom));
    if (base == 16 && digits.empty()) digits = "0";  // glibc takes "0x" alone as 0
    if (digits.empty()) return false;
    bool negative = text[start] == '-';
    errno = 0;
    unsigned long long magnitude = std::strtoull(digits.c_str(), nullptr, base);
    if (errno == ERANGE || magnitude > (negative ? 2147483648ULL : 2147483647ULL)) return false;
    *value = negative ? (int32_t)(-(long long)magnitude) : (int32_t)magnitude;

    // libc's own "%i" must agree on the value and on where it stops.
    std::string rest(text.substr(start, p - start));
    if (p < text.size()) rest += text[p];  // the character that ended the number
    int scanned = 0, used = -1;
    if (std::sscanf(rest.c_str(), "%i%n", &scanned, &used) != 1 || scanned != *value ||
        used != (int)(p - start)) {
        std::fprintf(stderr, "sscanf disagrees on \"%s\": %d (%d chars) against %d (%zu chars)\n",
                     rest.c_str(), scanned, used, *value, p - start);
        std::abort();
    }
    return true;
}

// Values in line order, up to the first unreadable one.
int referenceRead(std::string_view text, int32_t* values) {
    size_t pos = 0;
    int n = 0;
    while (n < Lines && referenceValue(text, &pos, &values[n])) ++n;
    return n;
}

int32_t clamp(int32_t v, int32_t low, int32_t high) { return v < low ? low : v > high ? high : v; }

// What the game holds before loading, and its Options items as built.
void preLoad(int32_t* values) {
    for (int i = 0; i < Lines; ++i) values[i] = 0;
    values[1] = 2;    // blokSpeedStep
    values[2] = 240;  // blokSet
    values[3] = 80;   // volume
    values[4] = 80;   // buttonVolume
}

void expectRanges(int32_t* v) {
    static const int records[] = {0, 5, 6, 7, 8, 9, 10, 11};
    for (int i : records) v[i] = clamp(v[i], 0, INT32_MAX);
    if (v[1] != 2 && v[1] != 4 && v[1] != 8) v[1] = 2;
    if (v[2] != 1) v[2] = 2;
    v[3] = clamp(v[3], 0, 200);
    v[4] = clamp(v[4], 0, 200);
    for (int i = 13; i < Lines; ++i) v[i] = clamp(v[i], 0, 2);
    if (v[13] == 0) v[13] = 1;
}

int32_t* const fields[Lines] = {
    &records.overallHighScore, &settings.blokSpeedStep, &settings.blokSet, &settings.volume,
    &settings.buttonVolume, &records.bestShotScore, &records.longestRelTime,
    &records.noMissHighScore, &records.mostSetsInShot, &records.mostBloksInShot,
    &records.relTimerHighScore, &records.fixedTimerHighScore, &spare,
    &challengeProgress[0], &challengeProgress[1], &challengeProgress[2], &challengeProgress[3],
    &challengeProgress[4], &challengeProgress[5], &challengeProgress[6], &challengeProgress[7],
    &challengeProgress[8], &challengeProgress[9], &challengeProgress[10], &challengeProgress[11],
    &challengeProgress[12], &challengeProgress[13], &challengeProgress[14], &challengeProgress[15],
    &challengeProgress[16], &challengeProgress[17], &challengeProgress[18], &challengeProgress[19],
    &challengeProgress[20], &challengeProgress[21], &challengeProgress[22], &challengeProgress[23],
    &challengeProgress[24]};

void resetGame() {
    int32_t v[Lines];
    preLoad(v);
    for (int i = 0; i < Lines; ++i) *fields[i] = v[i];
}

void writeFile(const std::string& path, std::string_view bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) std::abort();
    std::fclose(f);
}

// line < 0: a count or a result rather than a line of the file.
[[noreturn]] void mismatch(const char* what, int line, int32_t got, int32_t expected) {
    if (line >= 0)
        std::fprintf(stderr, "%s: line %d is %d, expected %d\n", what, line + 1, got, expected);
    else
        std::fprintf(stderr, "%s: %d, expected %d\n", what, got, expected);
    std::abort();
}

void compareFields(const char* what, const int32_t* expected) {
    for (int i = 0; i < Lines; ++i)
        if (*fields[i] != expected[i]) mismatch(what, i, *fields[i], expected[i]);
}

// The game's messages on stderr, caught here (sanitizer and libFuzzer reports
// bypass stdio and still reach the terminal).
struct CaughtStderr {
    char* text = nullptr;
    size_t size = 0;
    FILE* saved;
    CaughtStderr() : saved(stderr) { stderr = open_memstream(&text, &size); }
    ~CaughtStderr() {
        restore();
        std::free(text);
    }
    void restore() {
        if (stderr != saved) {
            std::fclose(stderr);
            stderr = saved;
        }
    }
    int lines() {
        restore();
        int n = 0;
        for (size_t i = 0; i < size; ++i) n += text[i] == '\n';
        return n;
    }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Files on a RAM disk where there is one: the saves sync their files.
    char pattern[64];
    std::snprintf(pattern, sizeof pattern, "%s/troka-fuzz-XXXXXX",
                  access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp");
    if (!mkdtemp(pattern) || chdir(pattern) != 0 || mkdir("data", 0755) != 0) std::abort();
    static std::string dir = pattern;
    std::atexit([] { std::filesystem::remove_all(dir); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    const int flags = data[0];
    std::string_view rest((const char*)data + 3, size - 3);
    size_t split = ((size_t)data[1] | (size_t)data[2] << 8) % (rest.size() + 1);
    std::string_view mainBytes = rest.substr(0, split), backupBytes = rest.substr(split);
    const bool hasMain = flags & 1, hasBackup = flags & 2;

    // The text reader against the reference, up to the first NUL (the end of a C string).
    std::string mainText(mainBytes.substr(0, mainBytes.find('\0')));
    int32_t textValues[Lines], refValues[Lines];
    int32_t* textFields[Lines];
    for (int i = 0; i < Lines; ++i) textFields[i] = &textValues[i];
    int textCount = parseSaveValues(mainText.c_str(), textFields, Lines);
    int refTextCount = referenceRead(mainText, refValues);
    if (textCount != refTextCount) mismatch("parseSaveValues count", -1, textCount, refTextCount);
    for (int i = 0; i < textCount; ++i)
        if (textValues[i] != refValues[i]) mismatch("parseSaveValues", i, textValues[i], refValues[i]);

    // The files: a NUL in a file stops reading just as the end of the text does.
    unlink(SaveFilePath);
    unlink(saveBackupPath().c_str());
    if (hasMain) writeFile(SaveFilePath, mainBytes);
    if (hasBackup) writeFile(saveBackupPath(), backupBytes);
    if (flags & 4) writeFile(saveTempPath(), "1\n2\n");

    int32_t fromMain[Lines], fromBackup[Lines];
    int mainCount = hasMain ? referenceRead(mainBytes, fromMain) : -1;
    int backupCount = hasBackup ? referenceRead(backupBytes, fromBackup) : -1;
    bool useBackup = mainCount < Lines && backupCount == Lines;
    bool loads = mainCount >= 0 || useBackup;
    int32_t expected[Lines];
    preLoad(expected);
    if (useBackup)
        std::memcpy(expected, fromBackup, sizeof expected);
    else
        for (int i = 0; i < mainCount; ++i) expected[i] = fromMain[i];
    if (loads) expectRanges(expected);

    resetGame();
    int32_t before[Lines];
    for (int i = 0; i < Lines; ++i) before[i] = *fields[i];
    bool loaded;
    int messages;
    {
        CaughtStderr caught;
        loaded = loadSaveFile();
        messages = caught.lines();
    }
    if (loaded != loads) mismatch("loadSaveFile result", -1, loaded, loads);
    if (messages != (useBackup ? 1 : 0)) mismatch("messages on stderr", -1, messages, useBackup);
    if (access(saveTempPath().c_str(), F_OK) == 0) mismatch("stale temporary kept", -1, 1, 0);
    if (!loaded) {
        compareFields("failed load changed", before);
        return 0;
    }
    compareFields("loadSaveFile", expected);

    // Written and read back, the values stay as they are.
    if (flags & 8) {
        CaughtStderr caught;
        writeSaveFile();
        resetGame();
        if (!loadSaveFile()) mismatch("reading back", -1, 0, 1);
        compareFields("read back", expected);
        if (caught.lines() != 0) mismatch("messages on stderr reading back", -1, caught.lines(), 0);
    }
    return 0;
}
