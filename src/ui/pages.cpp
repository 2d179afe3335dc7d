#include "ui/pages.h"

MenuSystem menus;

const char* const skillNames[3] = {"Easy", "Normal", "Hard"};

void menuNoAction() {}
