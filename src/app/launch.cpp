/*
 * Turns the command line into one of the program's runs: an error, help, version, the controls
 * listing, replay checking, watching a replay or the game. Errors win over everything else, and
 * the file locations are settled before anything reads a file.
 */
#include "app/launch.h"

#include <cstdio>
#include <cstdlib>

#include "app/controlsfile.h"
#include "app/startup.h"
#include "online/state.h"
#include "platform/buildinfo.h"
#include "platform/desktop.h"
#include "platform/paths.h"

int launch(int argc, const char* const* argv) {
    platform::Options options = platform::parseOptions(argc, argv);
    // An earlier error is kept, and help and version still answer when the data folder is wrong.
    if (!options.error[0] && !options.help && !options.version && options.dataDir &&
        !platform::isDirectory(options.dataDir))
        std::snprintf(options.error, sizeof options.error, "--data: no folder '%.100s'", options.dataDir);
    if (options.error[0]) {
        std::fprintf(stderr, "troka: %s\n", options.error);
        platform::printUsage(stderr);
        return 2;
    }
    if (options.help) {
        platform::printUsage(stdout);
        return 0;
    }
    if (options.version) {
        std::printf("troka %s\n", TROKA_VERSION);
        return 0;
    }
    platform::setLocations(platform::resolveLocations(platform::processLocationInput(options.dataDir)));
    if (options.controls) {
        printControls();
        return 0;
    }
    if (options.verify) {
        // Nobody watches: no window, no sound.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        // The final 1 overrides drivers already set in the environment; SDL reads them when it
        // starts, so they are set first.
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        return runVerifyProgram(options.verifyFiles, options.json);
    }
    platform::applyWindowOptions(options);
    onlineServerOption = options.server;
    if (options.replayFile) runReplayProgram(options.replayFile);
    runProgram();
}
