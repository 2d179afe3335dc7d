// Multi-Player with friends over troka-server: creating and joining a game,
// the player's games, and playing one (or watching it with its code).
#pragma once

#include <string>

void onlineCreateAction();
void onlineJoinAction();
void onlineMyGamesAction();
// Opens game code at its current state, rebuilt by the core from its history,
// shows the shots made since the player last looked, and plays on (a seat of
// the player's) or watches (anyone else) until its results or B.
void playOnlineGame(const std::string& code);
