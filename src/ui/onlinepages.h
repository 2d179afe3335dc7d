// The main page's "Online": the server, the player's name, and the pages
// under it (the daily, record boards, games with friends).
#pragma once

// The Online page: a server and a name first (the name picker on a first
// visit), then its items.
void openOnlinePage();
// "Server": where the game connects, found on this machine or the local network.
void onlineServerAction();
