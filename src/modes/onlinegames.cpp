// Placeholder until online games land.
#include "modes/onlinegames.h"
void onlineCreateAction() {}
void onlineJoinAction() {}
void onlineMyGamesAction() {}
void playOnlineGame(const std::string&) {}
