#include "ui/menus.h"
MenuSystem menus;
void menuNoAction() {}
void buildMenus() {}
void drawMenuItem(SDL_Surface*, const MenuItem&) {}
void openSinglePlayerPage() {}
void openMultiPlayerPage() {}
void openTimerPage() {}
void openOptionsPage() {}
void saveSettingsAction() {}
void resetSettingsAction() {}
void quitAction() {}
