#include "platform/paths.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/buildinfo.h"

namespace platform {

namespace {

enum class SaveFolder { Unchecked, Ready, Unusable };
SaveFolder saveFolder = SaveFolder::Unchecked;

// snprintf into an array; false when the text did not fit. Callers that
// ignore it get a cut path, which then simply names no file.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wformat-truncation"
#endif
template <size_t N, class... Args>
bool put(char (&out)[N], const char* format, Args... args) {
    int n = std::snprintf(out, N, format, args...);
    return n >= 0 && (size_t)n < N;
}

template <size_t N>
bool join(char (&out)[N], const char* dir, const char* name) {
    return put(out, "%s/%s", dir, name);
}

bool isFile(const char* path) {
    struct stat st;
    return stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

bool sameDirectory(const char* a, const char* b) {
    struct stat sa, sb;
    return stat(a, &sa) == 0 && stat(b, &sb) == 0 && S_ISDIR(sa.st_mode) && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

bool absolute(const char* path) { return path && path[0] == '/'; }

// A data/ that is someone else's folder (plenty of homes have one) must not
// hijack an installed game: it counts only when it holds the font or a save.
bool holdsTheGame(const char* dir) {
    char file[PathSize];
    for (const char* name : {"1.ttf", SaveFileName, InitialSaveName}) {
        join(file, dir, name);
        if (isFile(file)) return true;
    }
    return false;
}

// mkdir -p; folders it creates are the player's alone, as XDG asks.
bool makeFolders(const char* path) {
    char partial[PathSize];
    size_t n = std::strlen(path);
    if (n == 0 || n >= sizeof partial) return false;
    std::memcpy(partial, path, n + 1);
    for (size_t i = 1; i <= n; ++i) {
        if (partial[i] != '/' && partial[i] != '\0') continue;
        char keep = partial[i];
        partial[i] = '\0';
        if (mkdir(partial, 0700) != 0 && errno != EEXIST) return false;
        partial[i] = keep;
    }
    return isDirectory(path);
}

void sayOnce(const char* what) {
    std::fprintf(stderr, "troka: %s; playing on without saving\n", what);
}

}  // namespace

Locations locations = handheldLocations();

bool isDirectory(const char* path) {
    struct stat st;
    return path && stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

Locations handheldLocations() {
    Locations l{};
    put(l.dataDir, "%s", "data");
    join(l.initialSave, "data", InitialSaveName);
    join(l.savePath, "data", SaveFileName);
    join(l.controlsPath, "data", ControlsFileName);
    join(l.onlinePath, "data", OnlineFileName);
    put(l.saveDir, "%s", "data");
    l.handheldLayout = true;
    return l;
}

Locations resolveLocations(const LocationInput& in) {
    if (in.dataOption ? sameDirectory(in.dataOption, "data") : holdsTheGame("data"))
        return handheldLocations();

    Locations l{};
    l.handheldLayout = false;
    if (in.dataOption) {
        put(l.dataDir, "%s", in.dataOption);
        for (size_t n = std::strlen(l.dataDir); n > 1 && l.dataDir[n - 1] == '/';) l.dataDir[--n] = '\0';
    } else {
        // Nothing found: the last place is named, and start-up's missing-file
        // screen says what is not there.
        const char* chosen = nullptr;
        for (const char* dir : in.installed) {
            if (!dir) continue;
            chosen = dir;
            char font[PathSize];
            join(font, dir, "1.ttf");
            if (isFile(font)) break;
        }
        put(l.dataDir, "%s", chosen ? chosen : TROKA_DATADIR);
    }
    join(l.initialSave, l.dataDir, InitialSaveName);

    // XDG: a relative $XDG_DATA_HOME is to be ignored. The home folder itself
    // is never created.
    char base[PathSize];
    if (absolute(in.xdgDataHome)) {
        put(base, "%s", in.xdgDataHome);
    } else if (absolute(in.home) && isDirectory(in.home)) {
        put(base, "%s/.local/share", in.home);
    } else {
        if (in.home && in.home[0])
            put(l.saveProblem, "the home folder %s is missing", in.home);
        else
            put(l.saveProblem, "%s", "no home folder to save in (HOME is not set)");
        return l;
    }
    if (!join(l.saveDir, base, "troka") || !join(l.savePath, l.saveDir, SaveFileName) ||
        !join(l.controlsPath, l.saveDir, ControlsFileName) || !join(l.onlinePath, l.saveDir, OnlineFileName)) {
        l.savePath[0] = '\0';
        l.controlsPath[0] = '\0';
        l.onlinePath[0] = '\0';
        put(l.saveProblem, "%s", "the save folder's name is too long");
    }
    return l;
}

LocationInput processLocationInput(const char* dataOption) {
    LocationInput in;
    in.dataOption = dataOption;
    in.xdgDataHome = std::getenv("XDG_DATA_HOME");
    in.home = std::getenv("HOME");
    // The binary's own prefix first: a moved install finds its own data.
    static char relative[PathSize];
    char exe[PathSize];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n > 0) {
        exe[n] = '\0';
        if (char* slash = std::strrchr(exe, '/')) *slash = '\0';
        char joined[PathSize];
        join(joined, exe, TROKA_DATADIR_FROM_BINDIR);
        // Plain names in messages; a folder that is not there stays as joined.
        if (!realpath(joined, relative)) put(relative, "%s", joined);
        in.installed[0] = relative;
    }
    in.installed[1] = TROKA_DATADIR;
    return in;
}

void setLocations(const Locations& l) {
    locations = l;
    saveFolder = SaveFolder::Unchecked;
}

DataFile::DataFile(const char* name) { join(path, locations.dataDir, name); }

DataFile::DataFile(const char* nameFormat, int number) {
    char name[64];
    put(name, nameFormat, number);
    join(path, locations.dataDir, name);
}

bool prepareSaveFolder() {
    if (saveFolder == SaveFolder::Unchecked) {
        saveFolder = SaveFolder::Ready;
        char why[sizeof locations.saveProblem + PathSize];
        if (!locations.savePath[0]) {
            sayOnce(locations.saveProblem);
            saveFolder = SaveFolder::Unusable;
        } else if (!locations.handheldLayout &&
                   (!makeFolders(locations.saveDir) || access(locations.saveDir, W_OK) != 0)) {
            put(why, "cannot save in %s (%s)", locations.saveDir, std::strerror(errno));
            sayOnce(why);
            saveFolder = SaveFolder::Unusable;
        }
    }
    return saveFolder == SaveFolder::Ready;
}

}  // namespace platform
