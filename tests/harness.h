// Headless scenario runs of the real game: a temporary working directory with a
// copy of data/, scripted buttons frame by frame, a frame clock that does not
// sleep, timers that tick only when told, and the screen readable in between.
#pragma once

#include <SDL.h>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace harness {

enum RunEnd { ProgramQuit = 0, Finished = 1, FrameLimit = 2 };

// Fresh temporary working directory holding a copy of the repository's data/,
// made current. Returns its path.
std::string makeWorkDir();
// Path inside the working directory's data/ ("data/<name>").
void removeDataFile(const std::string& name);
// Writes data/2.png from the given lines (each written as given plus "\n").
void writeSaveLines(const std::vector<std::string>& lines);
std::vector<std::string> readSaveLines();

// Runs entry (default: the whole program) with onFrame called after every
// presented frame (frame numbers from 1). Returns how the run ended. After the
// run the program's state is left for inspection until cleanUp() or the next run.
RunEnd run(const std::function<void(uint64_t frame)>& onFrame, uint64_t maxFrames = 20000,
           void (*entry)() = nullptr);
// Entry that starts up and goes straight to the menu loop (no intro).
void menuEntry();
// Entry that only starts up (steps before the intro) and then finishes.
void startUpEntry();
// Under emulation (qemu-user, TROKA_EMULATED=1 from tools/cross-build.sh):
// the slowest tests there run fewer of their cases, where more cases find
// nothing that depends on the machine (docs/other-machines.md).
bool emulated();
// Entries straight into Free Play and into the challenge grid; each finishes the run.
void freePlayEntry();
void gridEntry();
// From inside onFrame: end the run now.
[[noreturn]] void finish();

// Buttons for the game to read at its next poll.
void press(int button);
void release(int button);
void tap(int button);
void quitEvent();
// The window gaining or losing (gain false) what state names (SDL_APPINPUTFOCUS ...).
void focusEvent(bool gain, Uint8 state);

// Screen access (the 16-bit back buffer as last presented).
SDL_Surface* screen();
Uint32 pixel(int x, int y);
Uint32 rgb(Uint8 r, Uint8 g, Uint8 b);
// Number of pixels in the rectangle that differ from colour.
int countNot(int x1, int y1, int x2, int y2, Uint32 colour);
// Whether a surface holds exactly the pixels of the picture at path.
bool samePixels(SDL_Surface* a, const char* path);
// Writes the screen as a BMP (for looking at a failing scenario).
void saveScreen(const std::string& path);

// Every global record of the game back to its starting values (no SDL calls).
void resetGlobals();

// Frees everything the run loaded, shuts the libraries down, puts every
// global record back to its starting values and deletes the working directories.
void cleanUp();

}  // namespace harness
