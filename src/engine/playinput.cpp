#include "engine/playinput.h"
void playInputStep() {}
void moveShooter(ShooterSide&, int&, bool, bool, bool, bool) {}
void stepVolume(int) {}
void clearHeldForRelease(int) {}
