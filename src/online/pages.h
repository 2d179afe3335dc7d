// The main page's "Online": the server, the player's name, and the pages
// under it (the daily, record boards, games with friends).
#pragma once

#include <string>
#include <vector>

// The Online page: a server and a name first (the name picker on a first
// visit), then its items.
void openOnlinePage();
// "Server": where the game connects, found on this machine or the local network.
void onlineServerAction();

// The line at the foot of the Online page: the name and the server, or how to
// set one; also a line left on the main page by a server that did not answer.
// Null when the current page has none.
const char* onlineStatusLine();
// That line in the small font at the page's foot, when there is one.
void drawOnlineStatusLine();
// Before the action of the Online page's item: false when it must not run.
// With no server set the status line says how to set one; with no name yet
// the name picker comes first.
bool onlineItemReady(int item);
// What "Find on this network" has found, each server once; kept for the
// session, so the page shows them again.
extern std::vector<std::string> serversFound;

// showMenuPage with the status line on the page the doors open on.
void showPageWithStatus(int page);
// The Online page's last item, "Server".
constexpr int ServerItem = 6;
// The y of the status line, and of the Server page's hint in its place.
constexpr int StatusLineY = 222;
