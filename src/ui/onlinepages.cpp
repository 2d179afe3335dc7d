/*
 * Gets the player a name on the chosen server, and runs the Server page where that server is
 * found, typed or forgotten. openOnlinePage and onlineItemReady both go through signIn when a
 * server is set but no account is kept, and leave a failure in notice for onlineStatusLine to
 * show. onlineServerAction runs its own loop over a ServerPage: events go to serverButton, then
 * listen collects search answers once a frame. What is chosen lands in online.config and, unless
 * the command line or environment decides, in online.server as well.
 */
#include "ui/onlinepages.h"

#include <nlohmann/json.hpp>
#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "app/assets.h"
#include "app/controls.h"
#include "app/online.h"
#include "platform/net.h"
#include "platform/platform.h"
#include "ui/draw.h"
#include "ui/pages.h"
#include "ui/picker.h"

using json = nlohmann::json;

// Outlives a visit to the Server page, so servers found earlier are still listed on the next one.
// A new search empties it.
std::vector<std::string> serversFound;

namespace {

constexpr int ServerItem = 5;
// What an address is made of, lower case as hosts are written.
const char* const AddressLetters = "abcdefghijklmnopqrstuvwxyz0123456789.:-/";
constexpr int StatusY = 222;
const char* const NameTitle = "Your Name";

// A line left on one page (a server that did not answer), until the player
// acts on the Online page again.
std::string notice;
// The page notice belongs to; -1 until the first say. On another page the notice is kept but not
// shown.
int noticePage = -1;
// The Online page's own line, kept for onlineStatusLine's pointer.
std::string statusText;

void say(int page, const std::string& line) {
    notice = line;
    noticePage = page;
}

// "http://host:port" shows as "host:port": the line is short.
std::string shortServer(const std::string& url) {
    // rfind from position 0 can only match at the very start, so this is a prefix test. An address
    // with neither scheme comes back unchanged.
    for (const char* scheme : {"http://", "https://"})
        if (url.rfind(scheme, 0) == 0) return url.substr(std::string(scheme).size());
    return url;
}

// showMenuPage with the status line on the page the doors open on.
void showPageWithLine(int page) {
    // A notice for this page must be set before the call, because the line is drawn once here,
    // over the finished page and before the doors open. The cursor goes to item 0; callers who
    // want another item set it afterwards.
    closeDoors(page);
    menus.item = 0;
    drawMenuPage();
    drawOnlineStatusLine();
    openDoors();
}

// Done: the account is kept. GaveUp: the player left the name picker. NoAnswer: the call failed or
// its answer made no sense, and the reason is in *failure.
enum class SignIn { Done, GaveUp, NoAnswer };

// online.cfg keeps a secret of hex digits; anything else would be lost there.
bool plainSecret(const std::string& secret) {
    // Between 1 and 128 characters pass. The cast below matters because isxdigit is undefined for
    // a negative char.
    if (secret.empty() || secret.size() > 128) return false;
    for (char c : secret)
        if (!std::isxdigit((unsigned char)c)) return false;
    return true;
}

// Frames drawn while the call waits; B stops waiting.
bool waitForCall(OnlineCall& call, const std::string& name) {
    while (!callOver(call)) {
        drawPickerPage(NameTitle, 12, name, "Asking the server...");
        presentFrame();
        platform::screenInput = {"waiting for the server", buttonBit(BtnB), true};
        SDL_Event e;
        while (platform::pollEvent(&e)) {
            if (e.type == SDL_JOYBUTTONDOWN && e.jbutton.button == BtnB) {
                // The call is a local of signIn's loop and goes out of scope right after this
                // false, so it is dropped first.
                callDrop(call);
                return false;
            }
        }
    }
    return true;
}

// The name picker, then the server's word on the name, until it takes one,
// the player gives up or the server does not answer.
SignIn signIn(std::string* failure) {
    std::string name = online.config.name;
    std::string line;
    // The first round opens the plain picker; later ones reopen it with the last name and the
    // reason it came back. Stopping the wait with B also leads back here, with an empty line, and
    // does not count as giving up.
    for (bool first = true;; first = false) {
        bool picked = first ? pickText(NameTitle, NameLetters, 3, 12, &name)
                            : pickTextAgain(NameTitle, NameLetters, 3, 12, &name, line.c_str());
        if (!picked) return SignIn::GaveUp;
        OnlineCall call;
        callStart(call, "POST", "/api/players", json{{"name", name}}.dump());
        if (!waitForCall(call, name)) {
            line.clear();
            continue;
        }
        if (call.status == CallRefused) {
            // The server's own words about the name go under the picker for the next try.
            line = call.line;
            continue;
        }
        if (call.status == CallOk) {
            // With exceptions turned off, a body that is not JSON gives a discarded value instead
            // of throwing. Each contains comes before its [] because reading a missing key from a
            // non-const object would insert a null. The id must be above 0, the value forgetName
            // stores for no player.
            json answer = json::parse(call.body, nullptr, false);
            if (!answer.is_discarded() && answer.is_object() && answer.contains("id") &&
                answer["id"].is_number_integer() && answer["id"].get<int64_t>() > 0 && answer.contains("secret") &&
                answer["secret"].is_string() && plainSecret(answer["secret"].get<std::string>())) {
                std::string kept = name;
                // The server's form of the name wins over the typed one when it sends a string.
                if (answer.contains("name") && answer["name"].is_string()) kept = answer["name"].get<std::string>();
                keepOnlineAccount(answer["id"].get<int64_t>(), kept, answer["secret"].get<std::string>());
                return SignIn::Done;
            }
            callNotUnderstood(call, "a new player");
        }
        *failure = call.line;
        // Reached by an answer that failed the checks above and by any status other than refused
        // or OK.
        return SignIn::NoAnswer;
    }
}

// ---- The Server page ----

struct ServerPage {
    // Counts through all rows, including found servers scrolled out of sight.
    int row = 0;
    int searching = 0;  // frames left to listen for answers
    // The first press on the forget row only sets this; the second one forgets. Moving the cursor
    // takes it back.
    bool forgetAsked = false;
    std::string message;
    bool leaving = false;
};

constexpr int SearchFrames = 60;
constexpr int FirstRowY = 84;
constexpr int RowHeight = 18;
constexpr int VisibleFound = 3;

bool nameKept() { return onlineSignedIn(); }
// Find, Type an address, what was found, Forget.
constexpr int FindRow = 0;
constexpr int TypeRow = 1;
constexpr int FirstFoundRow = 2;
// With two servers found and a name kept there are 2 + 2 + 1 = 5 rows: the servers are rows 2 and
// 3, the forget row is 4. Without a name the last row is an ordinary one.
int rowCount() { return FirstFoundRow + (int)serversFound.size() + (nameKept() ? 1 : 0); }
bool isFoundRow(int row) { return row >= FirstFoundRow && row < FirstFoundRow + (int)serversFound.size(); }
int foundIndex(int row) { return row - FirstFoundRow; }
bool isForgetRow(int row) { return nameKept() && row == rowCount() - 1; }

// Set by --server or TROKA_SERVER, which win over online.cfg.
bool serverFromOutside() { return online.serverFrom == "--server" || online.serverFrom == "TROKA_SERVER"; }

void drawServerPage(const ServerPage& p) {
    SDL_Surface* s = assets.screen;
    if (!s) return;
    clearScreen();
    drawBackdrop();
    drawPageTitle(s, "Server");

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
    // Scrolls just far enough to show the current server: index 4 gives top 2, so 2, 3 and 4 are
    // drawn. On the forget row the last three show, and on the two upper rows the first three.
    if (isFoundRow(p.row) && foundIndex(p.row) >= VisibleFound) top = foundIndex(p.row) - VisibleFound + 1;
    if (isForgetRow(p.row) && (int)serversFound.size() > VisibleFound) top = (int)serversFound.size() - VisibleFound;
    int y = FirstRowY;
    for (int row = 0; row < rowCount(); ++row) {
        // A skipped row does not move y, so the list closes up. At most six rows are drawn, from
        // 84 to 174, and the last ends at 192, above the message at 196.
        if (isFoundRow(row) && (foundIndex(row) < top || foundIndex(row) >= top + VisibleFound)) continue;
        if (row == p.row)
            blendBox(s, 8, (Sint16)(y + 1), 311, (Sint16)(y + RowHeight), SDL_MapRGB(s->format, 0, 0, 160), 150);
        std::string label;
        Uint8 g = 255;
        if (row == FindRow) {
            label = p.searching > 0 ? "Looking on this network..." : "Find on this network";
        } else if (row == TypeRow) {
            label = "Type an address";
        } else if (isFoundRow(row)) {
            const std::string& url = serversFound[(size_t)foundIndex(row)];
            label = shortServer(url);
            // Compares the full text, so the same server written another way is not marked.
            if (url == online.server) label += "  (in use)";
        } else {
            label = p.forgetAsked ? "; again forgets " + online.config.name : "Forget the name " + online.config.name;
            g = 200;
        }
        drawTextCentredMedium(s, label.c_str(), y, 255, g, 255);
        y += RowHeight;
    }
    if (!p.message.empty()) drawTextCentredMedium(s, p.message.c_str(), 196, 255, 255, 96);
    drawTextCentredSmall(s, "; choose   < back", StatusY, 200, 200, 200);
}

// A server that answers twice is listed once. New ones go to the end, so those already listed keep
// their index.
void addFound(const std::string& url) {
    for (const std::string& known : serversFound)
        if (known == url) return;
    serversFound.push_back(url);
}

// The choice is stored in the config even when an outside setting wins; then the running server
// stays as it is. If writing fails, the choice still holds for this run and only the message
// differs.
void chooseServer(ServerPage& p, const std::string& url) {
    online.config.server = url;
    bool written = writeOnlineConfig();
    if (serverFromOutside()) {
        p.message = written ? "Kept for later: " + online.serverFrom + " wins now" : "Not saved: see the terminal";
        return;
    }
    online.server = url;
    online.serverFrom = "online.cfg";
    p.message = written ? "Playing on " + shortServer(url) : "Not saved: see the terminal";
}

void forgetName(ServerPage& p) {
    // Copied before the fields are cleared, for the message at the end. The chosen server itself
    // stays.
    std::string name = online.config.name;
    online.config.accountServer.clear();
    online.config.playerId = 0;
    online.config.name.clear();
    online.config.secret.clear();
    bool written = writeOnlineConfig();
    // The forget row goes away with the name, so the cursor must leave it: with no servers found
    // it was row 2, and only rows 0 and 1 remain.
    p.row = 0;
    p.message = written ? name + " is forgotten here" : "Not saved: see the terminal";
}

// A server no broadcast reaches (another port, another network, the
// internet): host and port, "https://" typed too when it wants one.
void typeAddress(ServerPage& p) {
    // Starts from the server in use, or from the stored one when none is.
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
    // The picker took over the screen, so the page is drawn again behind closed doors, whether or
    // not an address was typed.
    closeDoors(OnlinePage);
    drawServerPage(p);
    openDoors();
}

void choose(ServerPage& p) {
    if (p.row == TypeRow) {
        typeAddress(p);
    } else if (p.row == FindRow) {
        // The cursor is on row 0 here, so it stays valid when the found rows vanish.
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
        // Returns before the reset below, which would otherwise undo the first press at once.
        return;
    }
    p.forgetAsked = false;
}

void moveRow(ServerPage& p, int step) {
    int n = rowCount();
    // Adding n keeps the result from going negative: from row 0 up with 5 rows, (0 - 1 + 5) % 5 is
    // 4, the last row.
    p.row = (p.row + step + n) % n;
    p.forgetAsked = false;
}

void serverButton(ServerPage& p, int button, HeldDirections& held) {
    // Directions end here, left and right without effect. Noting them as held is what lets
    // onlineServerAction repeat them.
    if (holdForPress(held, button)) {
        if (button == BtnUp) moveRow(p, -1);
        if (button == BtnDown) moveRow(p, 1);
        return;
    }
    switch (button) {
        case BtnA:
        case BtnClick:
            choose(p);
            break;
        case BtnB:
        case BtnStart:
        case BtnX:
        case BtnY:
            p.leaving = true;
            break;
        case BtnL:
        case BtnR:
            playRandomTrack();
            break;
        default:
            break;
    }
}

// Called once a frame. Answers are taken before the count goes down, so the last frame still
// counts, and servers appear in the list as they come in. The closing message is written once, on
// the step from 1 to 0.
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

// Null means no line. The pointer leads into notice or statusText, so it holds only until either
// one changes.
const char* onlineStatusLine() {
    if (!notice.empty() && menus.page == noticePage) return notice.c_str();
    if (menus.page != OnlinePage) return nullptr;
    if (online.server.empty()) return NoServerLine;
    if (onlineSignedIn())
        statusText = online.config.name + " on " + shortServer(online.server);
    else
        statusText = "No name yet on " + shortServer(online.server);
    return statusText.c_str();
}

void drawOnlineStatusLine() {
    const char* line = onlineStatusLine();
    if (!line || !assets.screen) return;
    std::string text = line;
    if (textWidthSmall(line) <= 316) {
        drawTextCentredSmall(assets.screen, line, StatusY, 255, 255, 255);
        return;
    }
    // Too wide for the screen (a long address): two lines, broken at the
    // last space that lets the first fit.
    size_t cut = text.size();
    // Steps back one space at a time until the text before it fits. For "ann on host" it tries
    // "ann on" first, then "ann". Stopping at cut 0 keeps cut - 1 from wrapping round.
    while ((cut = text.rfind(' ', cut - 1)) != std::string::npos && cut > 0 &&
           textWidthSmall(text.substr(0, cut).c_str()) > 316) {
    }
    // With no usable space the text is split in the middle.
    if (cut == std::string::npos || cut == 0) cut = text.size() / 2;
    // The two lines stand at 211 and 225, on either side of the usual 222.
    drawTextCentredSmall(assets.screen, text.substr(0, cut).c_str(), StatusY - 11, 255, 255, 255);
    drawTextCentredSmall(assets.screen, text.substr(cut + (text[cut] == ' ' ? 1 : 0)).c_str(), StatusY + 3, 255, 255,
                         255);
}

// Only a failed call leads back to the main page, with the reason there. With no server set, or
// after the player gives up on a name, the Online page still opens.
void openOnlinePage() {
    notice.clear();
    std::string failure;
    if (!online.server.empty() && !onlineSignedIn() && signIn(&failure) == SignIn::NoAnswer) {
        say(MainPage, failure);
        showPageWithLine(MainPage);
        return;
    }
    showPageWithLine(OnlinePage);
}

bool onlineItemReady(int item) {
    notice.clear();
    if (item == ServerItem) return true;
    if (online.server.empty()) {
        // Nothing has covered the page yet, so setting the line is enough and no redraw is needed.
        say(OnlinePage, NoServerLine);
        return false;
    }
    if (onlineSignedIn()) return true;
    std::string failure;
    SignIn outcome = signIn(&failure);
    if (outcome == SignIn::Done) return true;
    if (outcome == SignIn::NoAnswer) say(OnlinePage, failure);
    // The name picker covered the page, so it is shown again; the cursor is put back afterwards
    // because showing it sets item 0.
    showPageWithLine(OnlinePage);
    menus.item = item;
    return false;
}

void onlineServerAction() {
    closeDoors(OnlinePage);
    ServerPage p;
    HeldDirections held;
    drawServerPage(p);
    openDoors();
    while (!p.leaving) {
        drawServerPage(p);
        presentFrame();
        platform::screenInput = {"server page", ChoiceButtons | buttonBit(BtnUp) | buttonBit(BtnDown), true};
        SDL_Event e;
        while (!p.leaving && platform::pollEvent(&e)) {
            if (e.type == SDL_QUIT) {
                p.leaving = true;
            } else if (e.type == SDL_JOYBUTTONDOWN) {
                serverButton(p, e.jbutton.button, held);
            } else if (e.type == SDL_JOYBUTTONUP) {
                releaseHeld(held, e.jbutton.button);
            }
        }
        listen(p);
        // After the events, so a direction released in this frame no longer repeats.
        if (repeatDue(held)) {
            if (held.up) moveRow(p, -1);
            if (held.down) moveRow(p, 1);
        }
    }
    showPageWithLine(OnlinePage);
    menus.item = ServerItem;
}
