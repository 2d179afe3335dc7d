// The desktop's side of the game: the command line, the window (full screen,
// scale) and its focus. What the close button does is the platform's.
#pragma once

#include <SDL.h>
#include <cstdio>
#include <vector>

namespace platform {

// The console itself, known by its menu program (the one quitProgram hands
// back to); anything else is a desktop.
bool onHandheld();

struct Options {
    bool help = false;
    bool version = false;
    bool controls = false;         // --controls: print the key map in force
    bool fullScreen = false;
    int scale = 0;                 // 1..8; 0 when not given
    const char* dataDir = nullptr;
    const char* replayFile = nullptr;      // --replay FILE
    bool verify = false;                   // --verify FILE...
    std::vector<const char*> verifyFiles;
    bool json = false;                     // --json: --verify's lines as JSON
    const char* server = nullptr;          // --server URL: the online server
    char error[160] = "";          // the one line for stderr when the command line is wrong
};

// Reads the command line (argv[0] is the program). Errors land in error.
Options parseOptions(int argc, const char* const* argv);
void printUsage(FILE* out);

// Before SDL_Init: the --scale wish, which the user's own sdl12-compat
// variables override.
void applyWindowOptions(const Options& options);
// The window has opened at its window size: full screen now if asked, so that
// leaving full screen gives that size back.
void windowOpened(SDL_Surface* screen);

// F11 and Alt+Enter: switches full screen and swallows the key. True when the
// event was such a key.
bool windowKey(const SDL_Event& event);
// The window lost the input focus or was minimised.
bool focusLost(const SDL_Event& event);

}  // namespace platform
