/*
 * Defines the live values that the save code reads and writes in place.
 */
#include "app/settings.h"

Settings settings;
Records records;
int32_t challengeProgress[25];
int32_t spare = 0;

int32_t speedStepForItem(int32_t item) {
    switch (item) {
        case 1: return 2;
        case 2: return 4;
        case 3: return 8;
        default: return 0;
    }
}

// Loading a save uses the 0 as its test for a bad step.
int32_t speedItemForStep(int32_t step) {
    switch (step) {
        case 2: return 1;
        case 4: return 2;
        case 8: return 3;
        default: return 0;
    }
}
