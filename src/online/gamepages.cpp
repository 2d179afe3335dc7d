/*
 * Three ways into a game with friends: making one, joining one by its code, and picking one from
 * the player's own list. Each action first checks whether it can go ahead, then asks the server
 * and keeps a page drawn meanwhile, and ends by handing a code to playOnlineGame or putting the
 * Online page back. Creating and joining wait on a single call, while the list page looks at its
 * calls once a frame, so the player can move through the rows before the answers are in.
 */
#include "online/games.h"

#include <SDL.h>

#include <string>
#include <vector>

#include "app/assets.h"
#include "online/answers.h"
#include "online/live.h"
#include "online/state.h"
#include "ui/dialogs.h"
#include "ui/draw.h"
#include "ui/pagekit.h"
#include "ui/pages.h"
#include "ui/picker.h"

namespace {


void backToOnlinePage() { showMenuPage(OnlinePage); }

// ---- Create Game ----

const char* const timeNames[2] = {"Live", "By the day"};
constexpr int LiveSeconds = 30;
constexpr int DaySeconds = 24 * 60 * 60;

struct CreatePage {
    MenuItem items[4];
    int row = 0;
    std::string line;
    bool busy = false;
};

// measure is the label with room for its value, so the item is centred once and stays put while
// the value changes. Index 3 lands at y 70 + 72 = 142.
void placeItem(MenuItem& item, int index, const char* label, const char* measure) {
    item.label = label;
    item.y = 70 + 24 * index;
    item.width = textWidthLarge(measure);
    item.x = centredX(item.width);
}

void drawCreate(const CreatePage& p) {
    SDL_Surface* s = assets.screen;
    if (!s) return;
    drawPageFrame("Create Game");
    drawItemHighlight(s, p.items[p.row]);
    for (const MenuItem& item : p.items) drawMenuItem(s, item);
    if (!p.line.empty()) drawTextCentredMedium(s, p.line.c_str(), 190, White, p.busy ? White : 96, p.busy ? White : 96);
    drawTextCentredMedium(s, "A choose   B back", 218, 200, 200, 200);
}

// A value item's step, round from one end to the other.
void stepValue(MenuItem& item, int step) {
    if (!item.showValue) return;
    int span = item.max - item.min + 1;
    // The inner remainder can be negative, so span is added before the second one. Players at 2,
    // range 2 to 6, stepped by -1: span is 5, the remainder is -1, plus 5 is 4, and the value
    // becomes 6.
    item.value = item.min + ((item.value - item.min + step) % span + span) % span;
}

enum class Created { Code, Back, Quit };

// The page until the server gives a code (in code), or the player leaves.
Created runCreate(CreatePage& p, std::string* code) {
    PageReader reader;
    OnlineCall call;
    for (;;) {
        drawCreate(p);
        presentFrame();
        pageFrame(reader, "create game", ChoiceButtons | DirectionButtons);
        PagePress press;
        while (nextPress(reader, &press)) {
            switch (press.act) {
                case PageQuit: return Created::Quit;
                case PageBack: return Created::Back;
                case PageUp: p.row = (p.row + 3) % 4; break;
                case PageDown: p.row = (p.row + 1) % 4; break;
                case PageLeft: stepValue(p.items[p.row], -1); break;
                case PageRight: stepValue(p.items[p.row], 1); break;
                default: break;
            }
            // Only A on the last row goes on to the server; on the value rows it does nothing.
            if (press.act != PageChoose || p.row != 3) continue;
            callStart(call, "POST", "/api/games",
                      newGameBody(p.items[0].value, p.items[1].value, onlineTurnSeconds(p.items[2].value)),
                      "application/json", true);
            p.busy = true;
            p.line = "Creating the game...";
            bool answered = waitForCall(reader, call, [&] { drawCreate(p); });
            p.busy = false;
            // Looked at before the answer, so that a quit during the wait is not taken for B.
            if (reader.quit) return Created::Quit;
            if (!answered) {
                // B while creating: the page again, nothing made.
                p.line.clear();
                // Leaves only the loop over presses: the page is drawn again and can be sent once
                // more.
                break;
            }
            if (call.status == CallOk) {
                *code = readNewGameCode(call.body);
                // The same lengths the Join page accepts. Any other answer keeps the player on
                // this page with the call's line shown, and the values as they were set.
                if (code->size() >= 6 && code->size() <= 8) return Created::Code;
                callNotUnderstood(call, "a new game's code");
            }
            p.line = call.line;
            break;
        }
    }
}

}  // namespace

// 1 gives 86400 seconds; any other choice counts as live and gives 30.
int onlineTurnSeconds(int timeChoice) { return timeChoice == 1 ? DaySeconds : LiveSeconds; }

void onlineCreateAction() {
    if (const char* gate = onlineGateLine()) {
        showOk(gate);
        return;
    }
    CreatePage p;
    placeItem(p.items[0], 0, "Players: ", "Players:  ");
    p.items[0].showValue = 1, p.items[0].value = 2, p.items[0].min = 2, p.items[0].max = 6;
    placeItem(p.items[1], 1, "Turn Limit: ", "Turn Limit:   ");
    p.items[1].showValue = 1, p.items[1].value = 20, p.items[1].min = 2, p.items[1].max = 50;
    placeItem(p.items[2], 2, "Time: ", "Time: By the day");
    p.items[2].showValue = 1, p.items[2].value = 0, p.items[2].min = 0, p.items[2].max = 1;
    p.items[2].valueNames = timeNames;
    placeItem(p.items[3], 3, "Create!", "Create !");

    closeDoors(OnlinePage);
    drawCreate(p);
    openDoors();
    std::string code;
    Created end = runCreate(p, &code);
    // Only B brings the Online page back; after a quit nothing more is drawn here.
    if (end == Created::Back) backToOnlinePage();
    if (end != Created::Code) return;
    showJoinCode(code.c_str(), "Your friends join with this code");
    playOnlineGame(code);
}

// ---- Join Game ----

void onlineJoinAction() {
    // Only the server is required at this point, because a player who is not signed in can still
    // watch.
    if (online.server.empty()) {
        showOk(NoServerLine);
        return;
    }
    std::string code;
    // Eight letters; games made before then have six.
    if (!pickText("Join Game", CodeLetters, 6, 8, &code)) {
        backToOnlinePage();
        return;
    }
    if (!onlineSignedIn()) {
        // Anyone with the code may watch.
        playOnlineGame(code);
        return;
    }
    OnlineCall call;
    callStart(call, "POST", "/api/games/" + code + "/join", "", "application/json", true);
    PageReader reader;
    bool answered = waitForCall(reader, call, [] {
        drawMenuPage();
        drawTextCentredMedium(assets.screen, "Joining...", 218, White, White, White);
    });
    // B: the Online page again, which the wait drew under its line.
    if (!answered) return;
    // A full game, or one under way, is watched instead.
    if (call.status == CallOk || (call.status == CallRefused && call.httpStatus == 409)) {
        playOnlineGame(code);
        return;
    }
    // The remaining failures: the report gets the code and the line before the player is shown it.
    reportNotOpened(code, call.line);
    sayAndGoBack(call.line);
}

// ---- My Games ----

namespace {

// row is the selected game and top the first one drawn. moveListRow keeps row within the ListRows
// games from top on.
struct MyGamesPage {
    std::vector<ListedGame> games;
    int row = 0;
    int top = 0;
    std::string line;
    bool loading = true;
    int asking = -1;  // the game whose turn is being asked
};

constexpr int ListRows = 8;

std::string describe(const ListedGame& g) {
    // The status settles waiting and ended games before any turn is considered. whose is empty
    // until askWhose has filled it, so a game reads "their turn" until then.
    if (g.status == "waiting") return "waiting for players";
    if (g.status == "ended") return "ended " + g.scores;
    if (g.yourTurn) return "your turn";
    return g.whose.empty() ? "their turn" : g.whose + "'s turn";
}

void drawMyGames(const MyGamesPage& p) {
    SDL_Surface* s = assets.screen;
    if (!s) return;
    drawPageFrame("My Games");
    for (int i = 0; i < ListRows && p.top + i < (int)p.games.size(); ++i) {
        int row = p.top + i;
        int y = ListY + ListHeight * i;
        const ListedGame& g = p.games[row];
        if (row == p.row) drawRowBar(y, ListHeight);
        drawTextMedium(s, g.code.c_str(), 16, y, White, White, White);
        bool mine = g.yourTurn;
        // Without blue the text is yellow, which marks the games where it is the player's turn.
        drawTextMedium(s, describe(g).c_str(), 96, y, White, White, mine ? 0 : White);
    }
    if (p.top > 0) drawTextSmall(s, "[", 302, ListY, White, White, White);
    if (p.top + ListRows < (int)p.games.size())
        drawTextSmall(s, "~", 302, ListY + ListHeight * (ListRows - 1), White, White, White);
    const char* none = p.loading ? "Asking the server..." : p.games.empty() ? "No games yet" : nullptr;
    if (none) drawTextCentredMedium(s, none, 100, White, White, White);
    drawTextCentredMedium(s, "A open   B back", 198, 200, 200, 200);
    if (!p.line.empty()) drawTextCentredMedium(s, p.line.c_str(), 218, White, 96, 96);
}

// Asks, one game at a time, whose turn the games waiting on someone else are.
void askWhose(MyGamesPage& p, OnlineCall& call) {
    // asking names the game the call belongs to. Nothing new is started until that call is over,
    // so one request at a time is under way.
    if (p.asking >= 0) {
        if (!callOver(call)) return;
        GameInfo info;
        if (call.status == CallOk && parseGameInfo(call.body, &info) && p.asking < (int)p.games.size() &&
            info.current > 0) {
            int current = info.current;
            p.games[p.asking].whose =
                info.names[current].empty() ? "Player " + std::to_string(current) : info.names[current];
        }
        // "?" is not empty, so the search below passes this game over and a failed call is not
        // repeated frame after frame.
        if (call.status != CallOk) p.games[p.asking].whose = "?";
        p.asking = -1;
    }
    for (int i = 0; i < (int)p.games.size(); ++i) {
        ListedGame& g = p.games[i];
        if (g.status == "running" && !g.yourTurn && g.whose.empty()) {
            p.asking = i;
            callStart(call, "GET", "/api/games/" + g.code);
            return;
        }
    }
}

void moveListRow(MyGamesPage& p, int step) {
    int n = (int)p.games.size();
    if (n == 0) return;
    // With 20 games, down from row 19 gives row 0 and top 0; up from row 0 gives row 19 and top 19
    // - 8 + 1 = 12. The return above keeps n from being 0 in the remainder.
    p.row = ((p.row + step) % n + n) % n;
    if (p.row < p.top) p.top = p.row;
    if (p.row >= p.top + ListRows) p.top = p.row - ListRows + 1;
}

void myGamesPage(OnlineCall& list) {
    MyGamesPage p;
    OnlineCall turn;
    closeDoors(OnlinePage);
    drawMyGames(p);
    openDoors();
    PageReader reader;
    for (;;) {
        // loading goes off with the first look at the finished call, so the list is read once and
        // its rows keep the names askWhose adds.
        if (p.loading && callOver(list)) {
            p.loading = false;
            if (list.status == CallOk && !readMyGames(list.body, &p.games))
                callNotUnderstood(list, "the list of games");
            if (list.status != CallOk) p.line = list.line;
        }
        // With no server set, a list in hand is shown as it came and no turns are asked.
        if (!p.loading && !online.server.empty()) askWhose(p, turn);
        drawMyGames(p);
        presentFrame();
        pageFrame(reader, "my games", ChoiceButtons | buttonBit(BtnUp) | buttonBit(BtnDown));
        PagePress press;
        while (nextPress(reader, &press)) {
            switch (press.act) {
                case PageQuit: return;
                case PageUp: moveListRow(p, -1); break;
                case PageDown: moveListRow(p, 1); break;
                case PageBack:
                    callDrop(list);
                    callDrop(turn);
                    backToOnlinePage();
                    return;
                case PageChoose:
                    // An empty list has no row to open, and the index below would be out of range.
                    if (p.games.empty()) break;
                    callDrop(turn);
                    playOnlineGame(p.games[p.row].code);
                    return;
                default: break;
            }
        }
    }
}

}  // namespace

void onlineMyGamesAction() {
    if (const char* gate = onlineGateLine()) {
        showOk(gate);
        return;
    }
    OnlineCall list;
    // Started before the page comes up, so the server is already being asked while the doors move.
    // The page holds list by reference, so it has to live until the page returns.
    callStart(list, "GET", "/api/my/games", "", "application/json", true);
    myGamesPage(list);
}

void showMyGames(const std::string& listJson) {
    OnlineCall list;
    // A call filled in by hand: the page then reads this list the same way as a server's answer.
    list.status = CallOk;
    list.body = listJson;
    myGamesPage(list);
}
