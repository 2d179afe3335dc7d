#include "engine/shot.h"
void fireShot() {}
int drawNextKind() { return 1; }
