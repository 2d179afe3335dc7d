/*
 * Turns the command line into an Options value and looks after the desktop window: its size, full
 * screen and loss of focus. parseOptions stops at the first fault and leaves the message in error.
 * applyWindowOptions stores the wish for full screen and exports the scale; windowOpened acts on
 * that wish once there is a surface, so it must come second. From then on windowKey and focusLost
 * each judge one SDL event at a time. Between calls the code remembers the full screen wish, an
 * Enter whose release is still to be swallowed, and the answer of onHandheld.
 */
#include "platform/desktop.h"

#include <cstdlib>
#include <cstring>
#include <getopt.h>
#include <unistd.h>

#include "platform/buildinfo.h"

namespace platform {

bool onHandheld() {
    // The file is looked up on the first call only, so the answer stays the same for the whole
    // run.
    static const bool handheld = access("/usr/gp2x/gp2xmenu", X_OK) == 0;
    return handheld;
}

namespace {

bool fullScreenAtStart = false;
// An Enter taken for full screen takes its release too, even if Alt went first.
bool enterTaken = false;

}  // namespace

Options parseOptions(int argc, const char* const* argv) {
    // These values are what getopt_long returns and also the cases of the switch below. The option
    // string names no short options, so "-h" is an unknown option although Help is 'h'. Argument
    // is 1 because getopt returns 1 for a plain argument when the string begins with "-".
    enum { Help = 'h', Version = 'v', FullScreen = 'f', Window = 'w', Scale = 's', Data = 'd',
           ReplayFile = 'r', Verify = 'V', Json = 'j', Controls = 'c', Server = 'S', Argument = 1 };
    static const option longOptions[] = {
        {"help", no_argument, nullptr, Help},           {"version", no_argument, nullptr, Version},
        {"fullscreen", no_argument, nullptr, FullScreen}, {"window", no_argument, nullptr, Window},
        {"scale", required_argument, nullptr, Scale},   {"data", required_argument, nullptr, Data},
        {"replay", required_argument, nullptr, ReplayFile}, {"verify", no_argument, nullptr, Verify},
        {"json", no_argument, nullptr, Json},           {"controls", no_argument, nullptr, Controls},
        {"server", required_argument, nullptr, Server},
        {nullptr, 0, nullptr, 0}};
    Options o;
    // getopt wants writable pointers; it is asked not to reorder them ("-":
    // arguments come back in place, so the first fault is the one reported),
    // to stay quiet (":") and to start afresh (optind 0).
    std::vector<char*> args;
    // Only the pointers are copied. optarg therefore points into argv's own text, and the strings
    // kept in Options last as long as argv does, not just as long as args.
    for (int i = 0; i < argc; ++i) args.push_back(const_cast<char*>(argv[i]));
    args.push_back(nullptr);
    opterr = 0;
    optind = 0;
    for (;;) {
        // The word about to be read, noted before the call moves optind on: "--scale 3" moves it
        // by two. On the first turn optind is still 0 and the word is argv[1].
        int at = optind > 0 ? optind : 1;
        int c = getopt_long(argc, args.data(), "-:", longOptions, nullptr);
        if (c == -1) break;
        const char* arg = at < argc ? argv[at] : "";
        // getopt_long takes any unambiguous beginning of a name; the game
        // only ever took whole names.
        if (c != Argument && c != '?' && c != ':') {
            const option* o2 = longOptions;
            while (o2->name && o2->val != c) ++o2;
            size_t n = std::strlen(o2->name);
            // For "--sc 3" the name is "scale", n is 5 and the comparison fails; "--scale=3"
            // matches five letters and then finds '='. arg[2 + n] is read only after n letters
            // have matched, so it stays within the word. The break below leaves the loop, not a
            // switch.
            if (std::strncmp(arg + 2, o2->name, n) != 0 || (arg[2 + n] != '\0' && arg[2 + n] != '=')) {
                std::snprintf(o.error, sizeof o.error, "unknown option '%.80s'", arg);
                break;
            }
        }
        switch (c) {
            case Help: o.help = true; break;
            case Version: o.version = true; break;
            case FullScreen: o.fullScreen = true; break;
            case Window: o.fullScreen = false; break;
            case Scale: {
                char* end = nullptr;
                long n = std::strtol(optarg, &end, 10);
                // end == optarg catches text without a number, *end catches "3x". A number too big
                // for a long comes back as the largest or smallest long, which the range test
                // refuses.
                if (end == optarg || *end || n < 1 || n > 8)
                    std::snprintf(o.error, sizeof o.error, "--scale takes a number from 1 to 8, not '%.60s'", optarg);
                else
                    o.scale = (int)n;
                break;
            }
            case Data:
                if (!optarg[0])
                    std::snprintf(o.error, sizeof o.error, "option '--data' needs a folder");
                else
                    o.dataDir = optarg;
                break;
            case ReplayFile:
                if (!optarg[0])
                    std::snprintf(o.error, sizeof o.error, "option '--replay' needs a file");
                else
                    o.replayFile = optarg;
                break;
            case Verify: o.verify = true; break;
            case Json: o.json = true; break;
            case Controls: o.controls = true; break;
            case Server:
                if (!optarg[0])
                    std::snprintf(o.error, sizeof o.error, "option '--server' needs an address");
                else
                    o.server = optarg;
                break;
            case Argument:
                // Order counts: "--verify a b" collects both files, while "a --verify" stops at a,
                // because verify is still false there.
                if (o.verify)
                    o.verifyFiles.push_back(optarg);
                else
                    std::snprintf(o.error, sizeof o.error, "unexpected argument '%.80s'", optarg);
                break;
            case ':':
                // optopt holds the value of the option that lacked its argument. Four options take
                // one, so the last branch stands for --replay; a new option with an argument needs
                // a branch of its own.
                if (optopt == Scale)
                    std::snprintf(o.error, sizeof o.error, "option '--scale' needs a number from 1 to 8");
                else if (optopt == Data)
                    std::snprintf(o.error, sizeof o.error, "option '--data' needs a folder");
                else if (optopt == Server)
                    std::snprintf(o.error, sizeof o.error, "option '--server' needs an address");
                else
                    std::snprintf(o.error, sizeof o.error, "option '--replay' needs a file");
                break;
            default: std::snprintf(o.error, sizeof o.error, "unknown option '%.80s'", arg); break;
        }
        // A break inside the switch leaves only the switch. This one ends the loop, so a later
        // word cannot overwrite the first message.
        if (o.error[0]) break;
    }
    // Rules between options wait until all words are read, so "--json --verify a" passes in that
    // order too. Testing error each time keeps the earliest message.
    if (!o.error[0] && o.verify && o.verifyFiles.empty())
        std::snprintf(o.error, sizeof o.error, "option '--verify' needs one or more replay files");
    if (!o.error[0] && o.json && !o.verify)
        std::snprintf(o.error, sizeof o.error, "--json goes only with --verify");
    if (!o.error[0] && o.verify && o.replayFile)
        std::snprintf(o.error, sizeof o.error, "--replay and --verify do not go together");
    return o;
}

void printUsage(FILE* out) {
    // The range 1 to 8 and the option names are written out here again, so a change in
    // parseOptions needs one here too.
    std::fprintf(out,
                 "Usage: troka [OPTION]...\n"
                 "Troka, a puzzle game: fire bloks into the board and explode sets of three.\n"
                 "\n"
                 "  --fullscreen   start in full screen\n"
                 "  --window       start in a window (the default)\n"
                 "  --scale N      window N times the game's 320x240, N from 1 to 8 (default 3)\n"
                 "  --data DIR     read the game's files from DIR\n"
                 "  --replay FILE  watch a replay (R: four times as fast, START: leave)\n"
                 "  --verify FILE...  play replays headless and check them; one line each,\n"
                 "                 exit 0 all match, 1 one differs, 2 one cannot be read;\n"
                 "                 a header claiming what its game did not do differs\n"
                 "  --json         with --verify: one line of JSON per file instead\n"
                 "  --controls     show the keys and pad buttons in force and exit\n"
                 "  --server URL   the online server (else TROKA_SERVER, else online.cfg)\n"
                 "  --help         show this help and exit\n"
                 "  --version      show the version and exit\n"
                 "\n"
                 "F11 or Alt+Enter switches between window and full screen.\n");
}

void applyWindowOptions(const Options& options) {
    fullScreenAtStart = options.fullScreen;
    // Without --scale the value is 0 and the environment stays untouched. Twelve bytes hold even
    // "-2147483648" and its end; the final 0 of setenv leaves a variable that is already set
    // alone.
    if (options.scale > 0) {
        char value[12];
        std::snprintf(value, sizeof value, "%d", options.scale);
        setenv("SDL12COMPAT_WINDOW_SCALING", value, 0);
    }
}

void windowOpened(SDL_Surface* screen) {
    // The SDL call is a toggle, so the flag is tested first: a surface already in full screen
    // would be thrown back to a window.
    if (fullScreenAtStart && screen && !(screen->flags & SDL_FULLSCREEN)) SDL_WM_ToggleFullScreen(screen);
}

bool windowKey(const SDL_Event& event) {
    if (event.type != SDL_KEYDOWN && event.type != SDL_KEYUP) return false;
    bool down = event.type == SDL_KEYDOWN;
    SDLKey key = event.key.keysym.sym;
    bool enter = key == SDLK_RETURN || key == SDLK_KP_ENTER;
    // Alt down, Enter down switches and sets enterTaken; if Alt then goes up first, Enter's
    // release carries no KMOD_ALT and would miss the toggle test below. The flag catches it here,
    // and is cleared so that the next plain Enter passes.
    if (enter && !down && enterTaken) {
        enterTaken = false;
        return true;
    }
    bool toggle = key == SDLK_F11 || (enter && (event.key.keysym.mod & KMOD_ALT));
    if (!toggle) return false;
    // Only the press switches. The release of F11 also returns true, so the caller learns that
    // both halves belong to the window.
    if (down) {
        if (enter) enterTaken = true;
        // The compat library keeps the picture 4:3 and scales it as the window did.
        if (SDL_Surface* screen = SDL_GetVideoSurface()) SDL_WM_ToggleFullScreen(screen);
    }
    return true;
}

bool focusLost(const SDL_Event& event) {
    // state is a mask of what changed. Losing only the mouse focus sets neither of these bits and
    // does not count.
    return event.type == SDL_ACTIVEEVENT && event.active.gain == 0 &&
           (event.active.state & (SDL_APPINPUTFOCUS | SDL_APPACTIVE));
}

}  // namespace platform
