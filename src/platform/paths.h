// Where the game's files are and where the save lives. Started from a folder
// holding data/ (the handheld's layout) everything is "data/..." as it always
// was; installed, the data is read where the build put it and the save is kept
// in the player's own data folder.
#pragma once

#include <cstddef>

namespace platform {

// The live save, and the untouched copy the game starts from before its first
// save; both are named inside their folders.
constexpr const char* SaveFileName = "2.png";
constexpr const char* InitialSaveName = "2.png.initial";
// The player's keys and pad buttons, beside the save.
constexpr const char* ControlsFileName = "controls.cfg";
// The online name and the server chosen, beside the save.
constexpr const char* OnlineFileName = "online.cfg";

constexpr size_t PathSize = 4096;

struct Locations {
    char dataDir[PathSize];
    char initialSave[PathSize];
    // Empty when there is nowhere to save; saveProblem then says why.
    char savePath[PathSize];
    char saveDir[PathSize];   // the save's folder: created on the first save when installed, synced after each
    char controlsPath[PathSize];  // empty with savePath
    char onlinePath[PathSize];    // empty with savePath
    char saveProblem[PathSize + 64];
    bool handheldLayout;
};

// Everything the rule looks at apart from the files themselves.
struct LocationInput {
    const char* dataOption = nullptr;   // --data DIR
    const char* xdgDataHome = nullptr;  // $XDG_DATA_HOME
    const char* home = nullptr;         // $HOME
    // Installed data folders, most likely first; the first holding the font wins.
    const char* installed[2] = {};
};

// The handheld's layout: data/ in the working folder, the save inside it.
Locations handheldLocations();
// The rule: a data/ in the working folder that holds the font or a save (or
// --data naming that folder) keeps the handheld's layout; otherwise the data
// comes from --data or the install, and the save goes to $XDG_DATA_HOME/troka
// (absolute only) or ~/.local/share/troka. Looks at the files themselves.
Locations resolveLocations(const LocationInput& input);
// The input of this process: its environment and where its binary lies.
LocationInput processLocationInput(const char* dataOption);

// The locations in force; the handheld's layout until start-up sets others.
extern Locations locations;
void setLocations(const Locations& l);

bool isDirectory(const char* path);

// "<data folder>/<name>", or the name from a format taking one number.
struct DataFile {
    char path[PathSize];
    explicit DataFile(const char* name);
    DataFile(const char* nameFormat, int number);
    operator const char*() const { return path; }
};

// Makes sure the save's folder exists and can be written. When it cannot (or
// there is no folder at all) the game plays on without saving: false, and the
// reason goes to stderr the first time only.
bool prepareSaveFolder();

}  // namespace platform
