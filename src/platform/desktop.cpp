#include "platform/desktop.h"

#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "platform/buildinfo.h"

namespace platform {

bool onHandheld() {
    static const bool handheld = access("/usr/gp2x/gp2xmenu", X_OK) == 0;
    return handheld;
}

namespace {

bool fullScreenAtStart = false;
// An Enter taken for full screen takes its release too, even if Alt went first.
bool enterTaken = false;

// "--name", "--name=value" or "--name value": the value, or null when missing.
// Sets *matched when arg is this option at all.
const char* optionValue(const char* name, int argc, const char* const* argv, int& i, bool* matched) {
    size_t n = std::strlen(name);
    const char* arg = argv[i];
    *matched = false;
    if (std::strncmp(arg, name, n) != 0) return nullptr;
    if (arg[n] == '=') {
        *matched = true;
        return arg + n + 1;
    }
    if (arg[n] != '\0') return nullptr;
    *matched = true;
    return i + 1 < argc ? argv[++i] : nullptr;
}

}  // namespace

Options parseOptions(int argc, const char* const* argv) {
    Options o;
    for (int i = 1; i < argc && !o.error[0]; ++i) {
        const char* arg = argv[i];
        bool matched = false;
        if (!std::strcmp(arg, "--help")) {
            o.help = true;
        } else if (!std::strcmp(arg, "--version")) {
            o.version = true;
        } else if (!std::strcmp(arg, "--fullscreen")) {
            o.fullScreen = true;
        } else if (!std::strcmp(arg, "--window")) {
            o.fullScreen = false;
        } else if (const char* v = optionValue("--scale", argc, argv, i, &matched); matched) {
            char* end = nullptr;
            long n = v ? std::strtol(v, &end, 10) : 0;
            if (!v)
                std::snprintf(o.error, sizeof o.error, "option '--scale' needs a number from 1 to 8");
            else if (end == v || *end || n < 1 || n > 8)
                std::snprintf(o.error, sizeof o.error, "--scale takes a number from 1 to 8, not '%.60s'", v);
            else
                o.scale = (int)n;
        } else if (const char* d = optionValue("--data", argc, argv, i, &matched); matched) {
            if (!d || !d[0])
                std::snprintf(o.error, sizeof o.error, "option '--data' needs a folder");
            else
                o.dataDir = d;
        } else if (arg[0] == '-') {
            std::snprintf(o.error, sizeof o.error, "unknown option '%.80s'", arg);
        } else {
            std::snprintf(o.error, sizeof o.error, "unexpected argument '%.80s'", arg);
        }
    }
    return o;
}

void printUsage(FILE* out) {
    std::fprintf(out,
                 "Usage: troka [OPTION]...\n"
                 "Troka, a puzzle game: fire bloks into the board and explode sets of three.\n"
                 "\n"
                 "  --fullscreen   start in full screen\n"
                 "  --window       start in a window (the default)\n"
                 "  --scale N      window N times the game's 320x240, N from 1 to 8 (default 3)\n"
                 "  --data DIR     read the game's files from DIR\n"
                 "  --help         show this help and exit\n"
                 "  --version      show the version and exit\n"
                 "\n"
                 "F11 or Alt+Enter switches between window and full screen.\n");
}

void applyWindowOptions(const Options& options) {
    fullScreenAtStart = options.fullScreen;
    if (options.scale > 0) {
        char value[12];
        std::snprintf(value, sizeof value, "%d", options.scale);
        setenv("SDL12COMPAT_WINDOW_SCALING", value, 0);
    }
}

void windowOpened(SDL_Surface* screen) {
    if (fullScreenAtStart && screen && !(screen->flags & SDL_FULLSCREEN)) SDL_WM_ToggleFullScreen(screen);
}

bool windowKey(const SDL_Event& event) {
    if (event.type != SDL_KEYDOWN && event.type != SDL_KEYUP) return false;
    bool down = event.type == SDL_KEYDOWN;
    SDLKey key = event.key.keysym.sym;
    bool enter = key == SDLK_RETURN || key == SDLK_KP_ENTER;
    if (enter && !down && enterTaken) {
        enterTaken = false;
        return true;
    }
    bool toggle = key == SDLK_F11 || (enter && (event.key.keysym.mod & KMOD_ALT));
    if (!toggle) return false;
    if (down) {
        if (enter) enterTaken = true;
        // The compat library keeps the picture 4:3 and scales it as the window did.
        if (SDL_Surface* screen = SDL_GetVideoSurface()) SDL_WM_ToggleFullScreen(screen);
    }
    return true;
}

bool focusLost(const SDL_Event& event) {
    return event.type == SDL_ACTIVEEVENT && event.active.gain == 0 &&
           (event.active.state & (SDL_APPINPUTFOCUS | SDL_APPACTIVE));
}

}  // namespace platform
