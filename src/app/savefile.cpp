#include "app/savefile.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

std::string backupTempPath() { return saveBackupPath() + ".tmp"; }

// The values of the file in line order, up to the first unreadable one.
// Returns how many were read, or -1 when there is no readable regular file.
int readValues(const char* path, int32_t* values) {
    FILE* f = openRegularFile(path);
    if (!f) return -1;
    FileSource src{f};
    int count = 0;
    while (count < SaveFileLines && parseFrom(src, &values[count])) ++count;
    std::fclose(f);
    return count;
}

int lastError() { return errno ? errno : EIO; }

struct ValuesToWrite {
    const int32_t* values;
};

bool fillValues(FILE* f, const void* context) {
    const int32_t* values = static_cast<const ValuesToWrite*>(context)->values;
    for (int i = 0; i < SaveFileLines; ++i)
        if (std::fprintf(f, "%i\n", (int)values[i]) <= 0) return false;
    return true;
}

bool writeValues(const std::string& path, const int32_t* values, int* error) {
    ValuesToWrite context{values};
    return replaceFile(path, fillValues, &context, error);
}

int32_t clampTo(int32_t v, int32_t low, int32_t high) { return v < low ? low : v > high ? high : v; }

// Whatever the file held, every value ends in the range the game works with.
void bringIntoRange() {
    if (!speedItemForStep(settings.blokSpeedStep)) settings.blokSpeedStep = Settings{}.blokSpeedStep;
    if (settings.blokSet != 1) settings.blokSet = 2;
    settings.volume = clampTo(settings.volume, 0, 200);
    settings.buttonVolume = clampTo(settings.buttonVolume, 0, 200);
    for (int32_t* r : {&records.overallHighScore, &records.bestShotScore, &records.longestRelTime,
                       &records.noMissHighScore, &records.mostSetsInShot, &records.mostBloksInShot,
                       &records.relTimerHighScore, &records.fixedTimerHighScore})
        *r = clampTo(*r, 0, INT32_MAX);
    for (int32_t& level : challengeProgress) level = clampTo(level, Locked, Completed);
    // Nothing else opens a level: with level 1 locked no challenge could ever start.
    if (challengeProgress[0] == Locked) challengeProgress[0] = Open;
}

}  // namespace

FILE* openRegularFile(const char* path) {
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return nullptr;
    }
    FILE* f = fdopen(fd, "r");
    if (!f) close(fd);
    return f;
}

bool replaceFile(const std::string& path, FileFiller fill, const void* context, int* error) {
    const std::string temp = path + ".tmp";
    FILE* f = std::fopen(temp.c_str(), "w");
    if (!f) {
        *error = lastError();
        return false;
    }
    errno = 0;
    bool ok = fill(f, context);
    ok = ok && std::fflush(f) == 0 && fsync(fileno(f)) == 0;
    if (!ok) *error = lastError();
    if (std::fclose(f) != 0 && ok) {
        *error = lastError();
        ok = false;
    }
    if (ok && std::rename(temp.c_str(), path.c_str()) != 0) {
        *error = lastError();
        ok = false;
    }
    if (!ok) std::remove(temp.c_str());
    return ok;
}

void syncFolder(const char* dir) {
    int fd = open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

namespace {

struct HeldState {
    int depth = 0;
    Settings settings;
    Records records;
    int32_t progress[25];
};
HeldState held;

}  // namespace

void holdSaves() {
    if (held.depth++ > 0) return;
    held.settings = settings;
    held.records = records;
    std::memcpy(held.progress, challengeProgress, sizeof held.progress);
}

void releaseSaves() {
    if (held.depth == 0 || --held.depth > 0) return;
    settings = held.settings;
    records = held.records;
    std::memcpy(challengeProgress, held.progress, sizeof held.progress);
}

bool savesHeld() { return held.depth > 0; }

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
    // Left behind by a program killed in the middle of a write.
    std::remove(saveTempPath().c_str());
    std::remove(backupTempPath().c_str());

    int32_t values[SaveFileLines];
    int count = readValues(SaveFilePath, values);
    if (count < SaveFileLines) {
        int32_t backup[SaveFileLines];
        if (readValues(saveBackupPath().c_str(), backup) == SaveFileLines) {
            std::fprintf(stderr, "troka: %s is %s; loading the backup %s\n", SaveFilePath,
                         count < 0 ? "missing or not a file" : "damaged", saveBackupPath().c_str());
            std::memcpy(values, backup, sizeof values);
            count = SaveFileLines;
        } else if (count < 0) {
            // Until its first save the game starts from the file it was installed with.
            count = readValues(SaveInitialPath, values);
        }
    }
    if (count < 0) return false;
    for (int i = 0; i < count; ++i) *saveFields[i] = values[i];
    bringIntoRange();
    return true;
}

void writeSaveFile() {
    if (savesHeld()) return;
    ++saveWriteCount;

    // Without a save folder the game plays on unsaved (said once on stderr).
    if (!platform::prepareSaveFolder()) return;

    // The file about to be replaced becomes the backup, but only a whole one:
    // a damaged file must not push out the last good copy.
    int32_t previous[SaveFileLines];
    int backupError = 0, saveError = 0;
    if (readValues(SaveFilePath, previous) == SaveFileLines)
        writeValues(saveBackupPath(), previous, &backupError);

    int32_t current[SaveFileLines];
    for (int i = 0; i < SaveFileLines; ++i) current[i] = *saveFields[i];
    writeValues(SaveFilePath, current, &saveError);
    syncFolder(platform::locations.saveDir);

    // Play goes on with the values in memory; one message until a save works again.
    static bool failureReported = false;
    if (!saveError && !backupError) {
        failureReported = false;
    } else if (!failureReported) {
        failureReported = true;
        if (saveError)
            std::fprintf(stderr, "troka: cannot save %s: %s; playing on with the values in memory\n",
                         SaveFilePath, std::strerror(saveError));
        else
            std::fprintf(stderr, "troka: cannot keep the backup %s: %s\n", saveBackupPath().c_str(),
                         std::strerror(backupError));
    }
}
