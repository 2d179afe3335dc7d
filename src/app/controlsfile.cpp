#include "app/controlsfile.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "app/savefile.h"
#include "platform/gamepad.h"
#include "platform/keymap.h"
#include "platform/paths.h"
#include "platform/platform.h"

namespace {

// Far more than twenty lines ever need; a bigger file is not ours.
constexpr off_t LargestFile = 64 * 1024;

// The file's text; false when there is no regular file to read. A FIFO or a
// folder in its place is passed over without blocking.
bool readText(const char* path, std::string* text) {
    FILE* f = openRegularFile(path);
    if (!f) return false;
    struct stat st;
    bool ok = fstat(fileno(f), &st) == 0 && st.st_size <= LargestFile;
    if (ok) {
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text->append(buffer, n);
        ok = !std::ferror(f);
    }
    std::fclose(f);
    return ok;
}

void complain(int line, const char* why, void* context) {
    const char* path = static_cast<const char*>(context);
    if (line > 0)
        std::fprintf(stderr, "troka: %s line %d skipped: %s\n", path, line, why);
    else
        std::fprintf(stderr, "troka: %s: %s\n", path, why);
}

bool fillText(FILE* f, const void* context) {
    const std::string* text = static_cast<const std::string*>(context);
    return std::fwrite(text->data(), 1, text->size(), f) == text->size();
}

}  // namespace

void loadControlsFile() {
    platform::keyMap = platform::defaultKeyMap(platform::padLayout() == platform::PadLayout::Positional);
    const char* path = platform::locations.controlsPath;
    if (!platform::keysRemappable() || !path[0]) return;
    // Left behind by a program killed in the middle of a write.
    std::remove((std::string(path) + ".tmp").c_str());
    std::string text;
    if (access(path, F_OK) != 0) return;
    if (!readText(path, &text)) {
        std::fprintf(stderr, "troka: %s is not a readable file; the default controls apply\n", path);
        return;
    }
    platform::readKeyMapText(text, platform::keyMap, complain, const_cast<char*>(path));
}

bool writeControlsFile() {
    if (!platform::keysRemappable() || !platform::prepareSaveFolder()) return false;
    const char* path = platform::locations.controlsPath;
    std::string text = platform::keyMapText(platform::keyMap);
    int error = 0;
    if (!replaceFile(path, fillText, &text, &error)) {
        std::fprintf(stderr, "troka: cannot save %s: %s\n", path, std::strerror(error));
        return false;
    }
    syncFolder(platform::locations.saveDir);
    return true;
}

void printControls() {
    platform::preparePads();
    loadControlsFile();
    std::fputs(platform::keyMapText(platform::keyMap).c_str(), stdout);
}
