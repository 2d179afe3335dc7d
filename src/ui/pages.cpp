#include "ui/pages.h"

MenuSystem menus;

void menuNoAction() {}
