/*
 * Reads and writes replay files and decides where they live. Reading checks the file's type and
 * size before allocating memory, then leaves the contents to decodeReplay; writing encodes the
 * replay and hands it to replaceFile through a callback. The paths all build on replayFolder,
 * which is empty when there is nowhere to save, so prepareReplayFolder must succeed before one is
 * written.
 */
#include "app/replayfile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/savefile.h"
#include "platform/buttons.h"
#include "platform/paths.h"

static_assert(BtnHint == ReplayLastButton, "a replay records every button the game knows");


bool readReplayFile(const char* path, Replay* replay, char* why, size_t whySize) {
    *replay = Replay{};
    // Without O_NONBLOCK, opening a FIFO would wait for a writer; this way it opens and the type
    // check turns it away.
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (why && whySize) std::snprintf(why, whySize, "cannot open it: %s", std::strerror(errno));
        return false;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        if (why && whySize) std::snprintf(why, whySize, "not a file");
        return false;
    }
    if ((uint64_t)st.st_size > ReplayMaxFileSize) {
        close(fd);
        if (why && whySize) std::snprintf(why, whySize, "damaged: %lld bytes is far too long for a replay", (long long)st.st_size);
        return false;
    }
    std::vector<uint8_t> bytes((size_t)st.st_size);
    size_t got = 0;
    while (got < bytes.size()) {
        ssize_t n = read(fd, bytes.data() + got, bytes.size() - got);
        // A signal may interrupt the read before any byte arrives; that is no failure, so it tries
        // again.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += (size_t)n;
    }
    close(fd);
    // Passes the bytes really read, not the size from fstat, in case the file shrank or a read
    // failed.
    return decodeReplay(bytes.data(), got, replay, why, whySize);
}

namespace {

bool fillReplay(FILE* f, const void* context) {
    const std::vector<uint8_t>& bytes = *static_cast<const std::vector<uint8_t>*>(context);
    return std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
}

}  // namespace

bool writeReplayFile(const char* path, const Replay& replay, int* error) {
    std::vector<uint8_t> bytes = encodeReplay(replay);
    return replaceFile(path, fillReplay, &bytes, error);
}

std::string replayFolder() {
    if (!platform::locations.savePath[0] || !platform::locations.saveDir[0]) return std::string();
    return std::string(platform::locations.saveDir) + "/replays";
}

std::string lastReplayPath() { return replayFolder() + "/last.replay"; }

std::string recordReplayPath(int record) {
    char name[32];
    // Records count from 0 in the code and from 1 on disk: record 0 is record-1.replay.
    std::snprintf(name, sizeof name, "/record-%d.replay", record + 1);
    return replayFolder() + name;
}

std::string levelReplayPath(int level) {
    char name[32];
    std::snprintf(name, sizeof name, "/level-%02d.replay", level);
    return replayFolder() + name;
}

bool prepareReplayFolder() {
    if (replayFolder().empty() || !platform::prepareSaveFolder()) return false;
    std::string dir = replayFolder();
    // An existing entry is fine here, but it may not be a folder, hence the stat below.
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return false;
    struct stat st;
    return stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string replayGameName(const ReplayHeader& h) {
    static const char* const names[6] = {"Free Play", "Challenge", "Multi-Player", "Relative Timer",
                                         "Fixed Timer", "No-Miss"};
    char text[48];
    // A level above 0 decides the name whatever the mode; a mode outside 0 to 5 gives "?" instead
    // of reading past the table.
    if (h.level > 0)
        std::snprintf(text, sizeof text, "Challenge %d", (int)h.level);
    else
        std::snprintf(text, sizeof text, "%s", h.mode >= 0 && h.mode < 6 ? names[h.mode] : "?");
    return text;
}
