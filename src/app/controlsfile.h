// The player's key map in controls.cfg beside the save: read at start-up,
// written whenever the Controls page changes it. The save file knows nothing
// of it, and a damaged one costs nothing but its own damaged lines.
#pragma once

// On a desktop: the defaults for the pads' layout, then whatever the file
// says over them. Each line that cannot be read is named on stderr once.
void loadControlsFile();
// Written as the save is (temporary file, sync, rename). False when it could
// not be; the reason goes to stderr.
bool writeControlsFile();
// troka --controls: the map in force, as the file would hold it.
void printControls();
