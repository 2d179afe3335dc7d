// The command line, then the game: where the files are, the window's wishes,
// and the program itself.
#pragma once

// Runs the game for these arguments. Returns only when it should not start:
// 0 after --help or --version, 2 for a wrong command line (no window opened),
// and --verify's status.
int launch(int argc, const char* const* argv);
