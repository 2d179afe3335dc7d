/*
 * Defines the shared menu state and the action items default to.
 */
#include "ui/pages.h"

MenuSystem menus;

const char* const skillNames[4] = {"Easy", "Normal", "Hard", "Expert"};

void menuNoAction() {}
