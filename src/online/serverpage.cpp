/*
 * Runs the page where the player picks a server: found by broadcast, or typed by hand. The action
 * at the end loops over drawing, reading presses and collecting broadcast answers until a press
 * asks to leave. One struct carries the visit's state through the helpers, while the found list
 * and the online settings outlive it. Rows are not stored: their count and meaning are worked out
 * afresh from the found list and the sign-in state, so a change to either can shift what a row
 * number means.
 */
#include "online/pages.h"

#include <string>
#include <vector>

#include "app/assets.h"
#include "online/state.h"
#include "platform/net.h"
#include "platform/platform.h"
#include "ui/draw.h"
#include "ui/pagekit.h"
#include "ui/pages.h"
#include "ui/picker.h"

// Outlives the page, so servers from an earlier search are still listed on the next visit; the
// next Find empties it.
std::vector<std::string> serversFound;

namespace {

// What an address is made of, lower case as hosts are written.
const char* const AddressLetters = "abcdefghijklmnopqrstuvwxyz0123456789.:-/";

// ---- The Server page ----

struct ServerPage {
    int row = 0;
    int searching = 0;  // frames left to listen for answers
    bool forgetAsked = false;
    std::string message;
    bool leaving = false;
};

constexpr int SearchFrames = 60;
constexpr int FirstRowY = 84;
constexpr int RowHeight = 18;
// At most six rows are drawn: two fixed, three found and Forget. The last then starts at 84 + 5 *
// 18 = 174 and ends at 192, just above the message at 196.
constexpr int VisibleFound = 3;

// Depends on the server in force as well as the name, so changing server can make the Forget row
// come or go.
bool nameKept() { return onlineSignedIn(); }
// Find, Type an address, what was found, Forget.
constexpr int FindRow = 0;
constexpr int TypeRow = 1;
constexpr int FirstFoundRow = 2;
// With two servers found and a name kept this gives 2 + 2 + 1 = 5: rows 0 and 1 are fixed, 2 and 3
// are found servers, 4 is Forget.
int rowCount() { return FirstFoundRow + (int)serversFound.size() + (nameKept() ? 1 : 0); }
bool isFoundRow(int row) { return row >= FirstFoundRow && row < FirstFoundRow + (int)serversFound.size(); }
int foundIndex(int row) { return row - FirstFoundRow; }
bool isForgetRow(int row) { return nameKept() && row == rowCount() - 1; }

// Set by --server or TROKA_SERVER, which win over online.cfg.
bool serverFromOutside() { return online.serverFrom == "--server" || online.serverFrom == "TROKA_SERVER"; }

void drawServerPage(const ServerPage& p) {
    SDL_Surface* s = assets.screen;
    if (!s) return;
    drawPageFrame("Server");

    if (online.server.empty()) {
        drawTextCentredMedium(s, "No server set", 34, 255, 255, 255);
    } else {
        drawTextCentredMedium(s, shortServer(online.server).c_str(), 34, 255, 255, 255);
        std::string from = "from " + online.serverFrom;
        if (online.serverFrom == "page") from = "the server of this page";
        if (online.serverFrom == "online.cfg") from = "chosen here (kept in online.cfg)";
        drawTextCentredSmall(s, from.c_str(), 52, 200, 200, 200);
    }
    if (serverFromOutside())
        drawTextCentredSmall(s, (online.serverFrom + " wins over a server chosen here").c_str(), 66, 255, 255, 96);

    // The found servers scroll; the rows round them stay.
    int top = 0;
    // Scrolls just far enough to put the chosen server last in view: found index 4 gives top = 4 -
    // 3 + 1 = 2, which shows 2, 3 and 4.
    if (isFoundRow(p.row) && foundIndex(p.row) >= VisibleFound) top = foundIndex(p.row) - VisibleFound + 1;
    // On Forget the last three found servers stay in view, so stepping there from the last of them
    // does not move the list.
    if (isForgetRow(p.row) && (int)serversFound.size() > VisibleFound) top = (int)serversFound.size() - VisibleFound;
    int y = FirstRowY;
    for (int row = 0; row < rowCount(); ++row) {
        // A row scrolled out of view leaves before y moves on, so it leaves no gap.
        if (isFoundRow(row) && (foundIndex(row) < top || foundIndex(row) >= top + VisibleFound)) continue;
        if (row == p.row) drawRowBar(y, RowHeight);
        std::string label;
        Uint8 g = 255;
        if (row == FindRow) {
            label = p.searching > 0 ? "Looking on this network..." : "Find on this network";
        } else if (row == TypeRow) {
            label = "Type an address";
        } else if (isFoundRow(row)) {
            const std::string& url = serversFound[(size_t)foundIndex(row)];
            label = shortServer(url);
            if (url == online.server) label += "  (in use)";
        } else {
            label = p.forgetAsked ? "; again forgets " + online.config.name : "Forget the name " + online.config.name;
            g = 200;
        }
        drawTextCentredMedium(s, label.c_str(), y, 255, g, 255);
        y += RowHeight;
    }
    if (!p.message.empty()) drawTextCentredMedium(s, p.message.c_str(), 196, 255, 255, 96);
    drawTextCentredSmall(s, "; choose   < back", StatusLineY, 200, 200, 200);
}

// The comparison is on the exact text, so a server that answers several times with the same
// address gets one row.
void addFound(const std::string& url) {
    for (const std::string& known : serversFound)
        if (known == url) return;
    serversFound.push_back(url);
}

// The choice goes into the config and its file first. It takes force at once unless the command
// line or the environment named the server; then it only waits in the file. A failed write still
// leaves the choice in memory for this run.
void chooseServer(ServerPage& p, const std::string& url) {
    online.config.server = url;
    bool written = writeOnlineConfig();
    if (serverFromOutside()) {
        p.message = written ? "Kept for later: " + online.serverFrom + " wins now" : "Not saved: see the terminal";
        return;
    }
    // Sign-in compares this with the account's server, so the kept name stops counting while
    // another server is in force.
    online.server = url;
    online.serverFrom = "online.cfg";
    p.message = written ? "Playing on " + shortServer(url) : "Not saved: see the terminal";
}

void forgetName(ServerPage& p) {
    // Copied before the fields are cleared, because the message below still needs it.
    std::string name = online.config.name;
    online.config.accountServer.clear();
    online.config.playerId = 0;
    online.config.name.clear();
    online.config.secret.clear();
    bool written = writeOnlineConfig();
    // With the id gone the Forget row disappears, and the old row number would point past the end
    // of the list.
    p.row = 0;
    p.message = written ? name + " is forgotten here" : "Not saved: see the terminal";
}

// A server no broadcast reaches (another port, another network, the
// internet): host and port, "https://" typed too when it wants one.
void typeAddress(ServerPage& p) {
    std::string text = shortServer(online.server.empty() ? online.config.server : online.server);
    bool typed = pickText("Server Address", AddressLetters, 3, 28, &text);
    if (typed) {
        std::string url = text.find("://") == std::string::npos ? "http://" + text : text;
        if (url.rfind("http://", 0) != 0 && url.rfind("https://", 0) != 0) {
            p.message = "An address starts http:// or https://";
        } else {
            // No port given: the one servers listen on unless told otherwise;
            // https is a proxy in front of one, on its own port.
            if (url.rfind("http://", 0) == 0 && url.find(':', 7) == std::string::npos)
                url += ":" + std::to_string(platform::DefaultServerPort);
            while (!url.empty() && url.back() == '/') url.pop_back();
            chooseServer(p, url);
        }
    }
    // Whether or not an address was accepted, the picker has used the screen, so the page is drawn
    // again between closing and opening the doors.
    closeDoors(OnlinePage);
    drawServerPage(p);
    openDoors();
}

void choose(ServerPage& p) {
    if (p.row == TypeRow) {
        typeAddress(p);
    } else if (p.row == FindRow) {
        serversFound.clear();
        // The question goes to every network's broadcast address: scripted
        // runs (the tests' monkey walks every page) must send nothing there.
        platform::netFindServers();
        p.searching = SearchFrames;
        p.message.clear();
    } else if (isFoundRow(p.row)) {
        chooseServer(p, serversFound[(size_t)foundIndex(p.row)]);
    } else if (isForgetRow(p.row)) {
        if (p.forgetAsked)
            forgetName(p);
        else
            p.forgetAsked = true;
        // Returns before the reset below, which would otherwise undo the first press and make the
        // confirming second press impossible.
        return;
    }
    p.forgetAsked = false;
}

// Adding n before the remainder keeps an upward step from going negative: with n = 4, row 0 goes
// to (0 - 1 + 4) % 4 = 3. Moving also withdraws a half-confirmed Forget.
void moveRow(ServerPage& p, int step) {
    int n = rowCount();
    p.row = (p.row + step + n) % n;
    p.forgetAsked = false;
}

void serverPress(ServerPage& p, const PagePress& press) {
    switch (press.act) {
        case PageUp: moveRow(p, -1); break;
        case PageDown: moveRow(p, 1); break;
        case PageChoose: choose(p); break;
        case PageBack:
        case PageQuit: p.leaving = true; break;
        default: break;
    }
}

// Runs once per pass of the page loop and takes all the answers that are ready before counting
// down, so those arriving on the last pass are still listed. The summary is written once, when the
// count reaches zero.
void listen(ServerPage& p) {
    if (p.searching <= 0) return;
    for (std::string url; platform::netFoundServer(&url);) addFound(url);
    if (--p.searching > 0) return;
    if (serversFound.empty())
        p.message = "None found: is one listening beyond 127.0.0.1?";
    else
        p.message = serversFound.size() == 1 ? "Found one server" : "Found " + std::to_string(serversFound.size()) + " servers";
}

}  // namespace

void onlineServerAction() {
    closeDoors(OnlinePage);
    ServerPage p;
    PageReader reader;
    drawServerPage(p);
    openDoors();
    while (!p.leaving) {
        drawServerPage(p);
        presentFrame();
        pageFrame(reader, "server page", ChoiceButtons | buttonBit(BtnUp) | buttonBit(BtnDown));
        PagePress press;
        while (!p.leaving && nextPress(reader, &press)) serverPress(p, press);
        listen(p);
    }
    showPageWithStatus(OnlinePage);
    menus.item = ServerItem;
}
