/*
 * Runs games that several players share through a server, from creating, joining or listing them
 * to playing them out. The server's account of a game is a numbered list of events, which is
 * parsed, checked and applied to a local board whose check value has to match the one sent. While
 * a game runs, one shared driver holds the stream, the queue of events not yet on the board, and
 * the player's own unconfirmed shot. In each input step it first reloads if asked, then reads the
 * stream, posts the own shot and plays the queue, and after that the buttons are read. Whatever
 * does not fit leads to a fresh copy from the server, rebuilt up to the last event the player has
 * seen. A second shared record, the report, keeps what became of the last game.
 */
#include "modes/onlinegames.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <nlohmann/json.hpp>
#include <vector>

#include "app/assets.h"
#include "app/controls.h"
#include "app/online.h"
#include "app/savefile.h"
#include "app/settings.h"
#include "core/checkvalue.h"
#include "core/coach.h"
#include "engine/gamestate.h"
#include "engine/playinput.h"
#include "engine/render.h"
#include "engine/shot.h"
#include "modes/computer.h"
#include "modes/modes.h"
#include "platform/desktop.h"
#include "platform/platform.h"
#include "ui/dialogs.h"
#include "ui/draw.h"
#include "ui/pages.h"
#include "ui/picker.h"

using json = nlohmann::json;

// ---- The server's game, as the protocol has it ----

namespace {

// Fails on a missing key and on a number written with a fraction, so 2.0 is refused where 2 is
// taken; *out is then left as it was. The contains test has to come before j[key], because
// indexing a const json object with an absent key is undefined.
bool intField(const json& j, const char* key, int64_t* out) {
    if (!j.is_object() || !j.contains(key) || !j[key].is_number_integer()) return false;
    *out = j[key].get<int64_t>();
    return true;
}

bool intField(const json& j, const char* key, int* out) {
    int64_t v;
    if (!intField(j, key, &v)) return false;
    *out = (int)v;
    return true;
}

// A missing key, a value of another type and a real empty string all come back as an empty string,
// so callers that need the field test for empty.
std::string stringField(const json& j, const char* key) {
    return j.is_object() && j.contains(key) && j[key].is_string() ? j[key].get<std::string>() : std::string();
}

// Missing or not a boolean counts as false, so a flag the server leaves out reads as not set.
bool boolField(const json& j, const char* key) {
    return j.is_object() && j.contains(key) && j[key].is_boolean() && j[key].get<bool>();
}

}  // namespace

// Fills *e from one event's JSON and says whether it can be used. Every kind needs a type and a
// number n of at least 1, which leaves 0 free to mean that no event has been seen. On failure *e
// may be partly filled, so its contents count only after true.
bool parseOnlineEvent(const std::string& text, OnlineEvent* e) {
    // The false argument turns exceptions off: bad JSON gives a discarded value, which is tested
    // on the next line.
    json j = json::parse(text, nullptr, false);
    if (j.is_discarded() || !j.is_object()) return false;
    *e = OnlineEvent{};
    e->type = stringField(j, "type");
    if (!intField(j, "n", &e->n) || e->n < 1 || e->type.empty()) return false;
    if (e->type == "join") {
        e->name = stringField(j, "name");
        return intField(j, "seat", &e->seat);
    }
    if (e->type == "start") {
        int64_t seed, check;
        if (!intField(j, "seed", &seed) || !intField(j, "players", &e->players) || !intField(j, "turns", &e->turns) ||
            !intField(j, "check", &check))
            return false;
        // The seed is read as a signed 64-bit number and cast back, which keeps its bit pattern
        // even when the top bit is set.
        e->seed = (uint64_t)seed;
        e->check = (uint32_t)check;
        return e->players >= 2 && e->players <= 6;
    }
    if (e->type == "shot" || e->type == "timeout") {
        int64_t check;
        if (!intField(j, "seat", &e->seat) || !intField(j, "side", &e->side) || !intField(j, "position", &e->position) ||
            !intField(j, "shot", &e->shot) || !intField(j, "check", &check))
            return false;
        // Read through 64 bits first, because a check value such as 4000000000 fits an unsigned
        // 32-bit number but not an int.
        e->check = (uint32_t)check;
        e->computer = boolField(j, "computer");
        // Side and position go straight to playTurn or computerShootAt later, so the range is
        // enforced here: sides 0 to 3, positions 1 to 10.
        return e->side >= 0 && e->side <= 3 && e->position >= 1 && e->position <= 10;
    }
    if (e->type == "replaced") return intField(j, "seat", &e->seat);
    if (e->type == "end") {
        if (!j.contains("scores") || !j["scores"].is_array()) return false;
        for (const json& s : j["scores"]) {
            if (!s.is_number_integer()) return false;
            e->scores.push_back(s.get<int32_t>());
        }
        return true;
    }
    // A kind this game does not know: kept in order, shown as nothing.
    return true;
}

// Reads the whole game: its settings, who sits where, and the history. One bad seat or event
// rejects the entire game, since a board rebuilt from part of a history could not match the
// server's.
bool parseOnlineGame(const std::string& text, OnlineGameInfo* g) {
    json j = json::parse(text, nullptr, false);
    if (j.is_discarded() || !j.is_object()) return false;
    *g = OnlineGameInfo{};
    g->code = stringField(j, "code");
    g->status = stringField(j, "status");
    if (!intField(j, "players", &g->players) || !intField(j, "turns", &g->turns) ||
        !intField(j, "turnSeconds", &g->turnSeconds) || g->players < 2 || g->players > 6)
        return false;
    if (g->status != "waiting" && g->status != "running" && g->status != "ended") return false;
    if (!j.contains("seats") || !j["seats"].is_array() || !j.contains("history") || !j["history"].is_array())
        return false;
    for (const json& s : j["seats"]) {
        int seat = 0;
        // The seat indexes names and computer on the next lines. With players already held to 2 to
        // 6, this keeps the index within 1 to 6.
        if (!intField(s, "seat", &seat) || seat < 1 || seat > g->players) return false;
        g->names[seat] = stringField(s, "name");
        g->computer[seat] = boolField(s, "computer");
    }
    for (const json& h : j["history"]) {
        OnlineEvent e;
        // The entry is turned back into text so that history and live stream go through the same
        // parser and the same checks.
        if (!parseOnlineEvent(h.dump(), &e)) return false;
        // Numbers must rise strictly, though gaps are allowed: 3 then 5 passes, 3 then 3 does not.
        // Rebuilding and queueing both compare by n and count on this order.
        if (!g->history.empty() && e.n <= g->history.back().n) return false;
        g->history.push_back(e);
    }
    return true;
}

// Puts one event on the rebuilt board. Start and shots change the state and are then compared with
// the event's check value; other kinds only move applied on. When it returns false, fault holds
// the reason and applied still names the last good event, but the state may already include the
// shot that failed the check.
bool applyOnlineEvent(const OnlineEvent& e, OnlineRebuild* r) {
    char why[160];
    if (e.type == "start") {
        r->state = newGame(startUpState().board, e.seed, e.players, e.turns);
        r->started = true;
    } else if (e.type == "shot" || e.type == "timeout") {
        // A shot's number is the count of shots fired before it: after five shots the next event
        // must carry shot 5. The seat has to be the one to play, so a skipped, repeated or
        // misplaced shot stops here before it can change the board.
        if (!r->started || r->state.turnsLeft <= 0 || e.shot != r->state.stats.shotsFired ||
            e.seat != r->state.currentPlayer) {
            std::snprintf(why, sizeof why, "Event %lld is not the game's next shot", (long long)e.n);
            r->fault = why;
            return false;
        }
        r->state = playTurn(r->state, (ShooterSide)e.side, e.position).after;
    } else {
        // Joins, replaced seats, the end and unknown kinds do not touch the board, so there is no
        // check value to compare.
        r->applied = e.n;
        return true;
    }
    if (stateCheckValue(r->state) != e.check) {
        std::snprintf(why, sizeof why, "Event %lld's check value differs from this game's", (long long)e.n);
        r->fault = why;
        return false;
    }
    r->applied = e.n;
    return true;
}

// Replays the history up to event upTo, but at least through the start. With joins 1 and 2, start
// 3 and shots 4 and 5, an upTo of 0 stops after 3 and an upTo of 4 stops after 4. A history
// without a start also returns true, so the caller must look at started.
bool rebuildOnlineGame(const OnlineGameInfo& g, int64_t upTo, OnlineRebuild* r) {
    *r = OnlineRebuild{};
    for (const OnlineEvent& e : g.history) {
        // The deal is never shown move by move: the board starts dealt.
        if (e.n > upTo && r->started) break;
        if (!applyOnlineEvent(e, r)) return false;
    }
    return true;
}

// ---- Pages ----

namespace {

// What the last game opened (or the last code tried) came to.
OnlineGameReport report;

const Uint8 White = 255;

void drawBar(SDL_Surface* s, int y, int h) {
    blendBox(s, 8, (Sint16)(y + 1), 311, (Sint16)(y + h), SDL_MapRGB(s->format, 0, 0, 160), 150);
}

// streamStep compares the line on show with this text to know whether it may take it down, so both
// uses must build it here.
std::string doesNotAnswer() { return "The server at " + online.server + " does not answer"; }

// A page's frame: the button read, the held directions, whether to leave.
struct PageInput {
    // Lives on from frame to frame so that a held direction can repeat; readPage clears the counts
    // below but not this.
    HeldDirections held;
    int pressed = -1;  // a button pressed this frame other than a direction
    int up = 0, down = 0, left = 0, right = 0;
    bool quit = false;
};

// Gathers one frame of input. Directions are added up, so two quick presses move two rows, and a
// held direction adds more when its repeat is due. L and R change the music here and are not
// reported to the page.
void readPage(PageInput& in, const char* screen, ButtonSet answers) {
    in.pressed = -1;
    in.up = in.down = in.left = in.right = 0;
    platform::screenInput = {screen, answers, true};
    SDL_Event e;
    // Stops at the first other button; later events stay queued for the next frame, so a second
    // quick press is not lost.
    while (in.pressed < 0 && platform::pollEvent(&e)) {
        if (e.type == SDL_QUIT) {
            in.quit = true;
        } else if (e.type == SDL_JOYBUTTONDOWN) {
            int b = e.jbutton.button;
            if (holdForPress(in.held, b)) {
                in.up += b == BtnUp, in.down += b == BtnDown, in.left += b == BtnLeft, in.right += b == BtnRight;
            } else if (b == BtnL || b == BtnR) {
                playRandomTrack();
            } else {
                in.pressed = b;
            }
        } else if (e.type == SDL_JOYBUTTONUP) {
            releaseHeld(in.held, e.jbutton.button);
        }
    }
    if (repeatDue(in.held)) {
        in.up += in.held.up, in.down += in.held.down, in.left += in.held.left, in.right += in.held.right;
    }
}

bool isBack(int b) { return b == BtnB || b == BtnStart || b == BtnX || b == BtnY; }
bool isChoose(int b) { return b == BtnA || b == BtnClick; }

void backToOnlinePage() { showMenuPage(OnlinePage); }

// One line from the server (a refusal, a fault) over the current page, until a button.
void sayLine(const std::string& line) { showOk(line.c_str()); }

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

// Centres the item by the width of measure, not of label, which leaves room for the value drawn
// after the label. Rows are 24 apart from 70, so index 3 sits at 142.
void placeItem(MenuItem& item, int index, const char* label, const char* measure) {
    item.label = label;
    item.y = 70 + 24 * index;
    item.width = textWidthLarge(measure);
    item.x = centredX(item.width);
}

void drawCreate(const CreatePage& p) {
    SDL_Surface* s = assets.screen;
    if (!s) return;
    clearScreen();
    drawBackdrop();
    drawPageTitle(s, "Create Game");
    drawItemHighlight(s, p.items[p.row]);
    for (const MenuItem& item : p.items) drawMenuItem(s, item);
    // White while the request is on its way, reddish once the line tells of a failure.
    if (!p.line.empty()) drawTextCentredMedium(s, p.line.c_str(), 190, White, p.busy ? White : 96, p.busy ? White : 96);
    drawTextCentredMedium(s, "A choose   B back", 218, 200, 200, 200);
}

}  // namespace

// Choice 1 gives 86400 seconds and any other value 30. The choice is an index into timeNames, so
// the order there has to match.
int onlineTurnSeconds(int timeChoice) { return timeChoice == 1 ? DaySeconds : LiveSeconds; }

// Shows the settings page and, once the server has given a code, goes straight into the new game.
// The loop has two states: with busy set it waits for the answer and heeds only the back buttons;
// otherwise it edits the four items.
void onlineCreateAction() {
    if (!onlineSignedIn()) {
        sayLine(online.server.empty() ? NoServerLine : "Choose your name on the Online page first");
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
    PageInput in;
    OnlineCall call;
    std::string code;
    for (;;) {
        drawCreate(p);
        presentFrame();
        readPage(in, "create game", ChoiceButtons | DirectionButtons);
        if (in.quit) return;
        if (p.busy) {
            if (in.pressed >= 0 && isBack(in.pressed)) {
                // Going back while waiting gives up the request but stays on the page, so the
                // settings can be changed and sent again.
                callDrop(call);
                p.busy = false;
                p.line.clear();
            } else if (callOver(call)) {
                p.busy = false;
                if (call.status == CallOk) {
                    json j = json::parse(call.body, nullptr, false);
                    code = stringField(j, "code");
                    // Six characters is the same length the join page asks for. Anything else is
                    // treated as an answer not understood, and its message is shown on the page.
                    if (code.size() == 6) break;
                    callNotUnderstood(call, "a new game's code");
                }
                p.line = call.line;
            }
            continue;
        }
        // Adding 3 modulo 4 is one step up without a negative remainder: row 0 goes to 3.
        for (int k = 0; k < in.up; ++k) p.row = (p.row + 3) % 4;
        for (int k = 0; k < in.down; ++k) p.row = (p.row + 1) % 4;
        MenuItem& item = p.items[p.row];
        if (item.showValue) {
            int step = in.right - in.left;
            int span = item.max - item.min + 1;
            // Wraps at both ends. For players 2 to 6 the span is 5; from 2 with one step left, (0
            // - 1) % 5 is -1, adding 5 gives 4, and the value becomes 6. The second modulo brings
            // a result that was not negative back into range.
            if (step) item.value = item.min + ((item.value - item.min + step) % span + span) % span;
        }
        if (in.pressed < 0) continue;
        if (isBack(in.pressed)) {
            backToOnlinePage();
            return;
        }
        if (isChoose(in.pressed) && p.row == 3) {
            json body{{"players", p.items[0].value},
                      {"turns", p.items[1].value},
                      {"turnSeconds", onlineTurnSeconds(p.items[2].value)}};
            callStart(call, "POST", "/api/games", body.dump(), "application/json", true);
            p.busy = true;
            p.line = "Creating the game...";
        }
    }
    showJoinCode(code.c_str(), "Your friends join with this code");
    playOnlineGame(code);
}

// ---- Join Game ----

void onlineJoinAction() {
    // Asked before the code is typed, because even watching needs a server; being signed in
    // matters only for taking a seat, further down.
    if (online.server.empty()) {
        sayLine(NoServerLine);
        return;
    }
    std::string code;
    if (!pickText("Join Game", CodeLetters, 6, 6, &code)) {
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
    while (!callOver(call)) {
        drawMenuPage();
        drawTextCentredMedium(assets.screen, "Joining...", 218, White, White, White);
        presentFrame();
    }
    // A full game, or one under way, is watched instead.
    if (call.status == CallOk || (call.status == CallRefused && call.httpStatus == 409)) {
        playOnlineGame(code);
        return;
    }
    // No game is opened on this path, so the report is started afresh here to hold the failed code
    // and its message in place of the previous game's.
    report = OnlineGameReport{};
    report.code = code;
    report.lines.push_back(call.line);
    sayLine(call.line);
    backToOnlinePage();
}

// ---- My Games ----

namespace {

struct ListedGame {
    std::string code;
    std::string status;
    int seat = 0;
    bool yourTurn = false;
    // Empty means not asked yet, and a question mark that the asking failed; askWhose picks the
    // games to ask about by this.
    std::string whose;  // the name of the seat to play, once asked
    std::string scores;
};

struct MyGamesPage {
    std::vector<ListedGame> games;
    int row = 0;
    int top = 0;
    std::string line;
    bool loading = true;
    // Index into games, or -1 when no question is out.
    int asking = -1;  // the game whose turn is being asked
};

constexpr int ListRows = 8;
constexpr int ListY = 34;
constexpr int ListHeight = 18;

std::string describe(const ListedGame& g) {
    if (g.status == "waiting") return "waiting for players";
    if (g.status == "ended") return "ended " + g.scores;
    if (g.yourTurn) return "your turn";
    return g.whose.empty() ? "their turn" : g.whose + "'s turn";
}

void drawMyGames(const MyGamesPage& p) {
    SDL_Surface* s = assets.screen;
    if (!s) return;
    clearScreen();
    drawBackdrop();
    drawPageTitle(s, "My Games");
    // Draws the window of eight rows that starts at top; myGamesPage keeps the chosen row inside
    // it.
    for (int i = 0; i < ListRows && p.top + i < (int)p.games.size(); ++i) {
        int row = p.top + i;
        int y = ListY + ListHeight * i;
        const ListedGame& g = p.games[row];
        if (row == p.row) drawBar(s, y, ListHeight);
        drawTextMedium(s, g.code.c_str(), 16, y, White, White, White);
        bool mine = g.yourTurn;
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

// Reads the answer listing the player's games. A game without a code or an integer seat fails the
// whole list, while a score that is not an integer is just skipped. Scores are joined with dashes,
// so 12 and 9 become "12-9".
bool readMyGames(const std::string& body, std::vector<ListedGame>* out) {
    json j = json::parse(body, nullptr, false);
    if (j.is_discarded() || !j.is_object() || !j.contains("games") || !j["games"].is_array()) return false;
    for (const json& g : j["games"]) {
        ListedGame l;
        l.code = stringField(g, "code");
        l.status = stringField(g, "status");
        if (l.code.empty() || !intField(g, "seat", &l.seat)) return false;
        l.yourTurn = boolField(g, "yourTurn");
        if (g.contains("scores") && g["scores"].is_array())
            for (const json& s : g["scores"]) {
                if (!s.is_number_integer()) continue;
                if (!l.scores.empty()) l.scores += "-";
                l.scores += std::to_string(s.get<int64_t>());
            }
        out->push_back(l);
    }
    return true;
}

// Asks, one game at a time, whose turn the games waiting on someone else are.
void askWhose(MyGamesPage& p, OnlineCall& call) {
    // At most one question is out at a time: until it is answered nothing else is asked, and
    // p.asking tells which row the answer belongs to.
    if (p.asking >= 0) {
        if (!callOver(call)) return;
        OnlineGameInfo info;
        if (call.status == CallOk && parseOnlineGame(call.body, &info) && p.asking < (int)p.games.size()) {
            json j = json::parse(call.body, nullptr, false);
            int current = 0;
            // Current is a seat number and indexes names, so it is held to 1 to 6 first. A seat
            // without a name is shown by its number.
            if (intField(j, "current", &current) && current >= 1 && current <= 6)
                p.games[p.asking].whose = info.names[current].empty() ? "Player " + std::to_string(current)
                                                                      : info.names[current];
        }
        // A mark rather than an empty name, because the loop below asks again about running games
        // whose name is empty; a failing one would otherwise be asked over and over and hold up
        // those after it.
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

}  // namespace

namespace {

// Shows the list and opens the chosen game. The call is handed in so that one still under way and
// one already filled in by showMyGames take the same path: the page reads its body once, when the
// call is over.
void myGamesPage(OnlineCall& list) {
    MyGamesPage p;
    OnlineCall turn;
    closeDoors(OnlinePage);
    drawMyGames(p);
    openDoors();
    PageInput in;
    for (;;) {
        if (p.loading && callOver(list)) {
            p.loading = false;
            if (list.status == CallOk && !readMyGames(list.body, &p.games))
                callNotUnderstood(list, "the list of games");
            // Tested after the parse, so that a list that could not be read also reaches the
            // page's message line, through what callNotUnderstood leaves in the call.
            if (list.status != CallOk) p.line = list.line;
        }
        if (!p.loading && !online.server.empty()) askWhose(p, turn);
        drawMyGames(p);
        presentFrame();
        readPage(in, "my games", ChoiceButtons | buttonBit(BtnUp) | buttonBit(BtnDown));
        if (in.quit) return;
        int n = (int)p.games.size();
        // An empty list has no row to move to, and the modulo below would divide by zero.
        if (n > 0) {
            p.row = ((p.row - in.up + in.down) % n + n) % n;
            if (p.row < p.top) p.top = p.row;
            // Scrolls just far enough: moving to row 8 with top at 0 sets top to 1.
            if (p.row >= p.top + ListRows) p.top = p.row - ListRows + 1;
        }
        if (in.pressed < 0) continue;
        if (isBack(in.pressed)) break;
        if (isChoose(in.pressed) && n > 0) {
            // Only the turn question can still be open here, since games in the list mean that the
            // list call has been answered.
            callDrop(turn);
            playOnlineGame(p.games[p.row].code);
            return;
        }
    }
    callDrop(list);
    callDrop(turn);
    backToOnlinePage();
}

}  // namespace

void onlineMyGamesAction() {
    if (!onlineSignedIn()) {
        sayLine(online.server.empty() ? NoServerLine : "Choose your name on the Online page first");
        return;
    }
    OnlineCall list;
    callStart(list, "GET", "/api/my/games", "", "application/json", true);
    myGamesPage(list);
}

// Presents a list already at hand as an answered call, so the page needs no request of its own.
void showMyGames(const std::string& listJson) {
    OnlineCall list;
    list.status = CallOk;
    list.body = listJson;
    myGamesPage(list);
}

// ---- Playing ----

namespace {

constexpr int LineFrames = 120;       // a passing line stays four seconds
constexpr int RetryFrames = 60;       // a shot or a reload asked again after two
constexpr int ReloadGiveUpTries = 5;  // a server answering nonsense is left alone after these

// All that is known about the one game being followed. It is reset by assigning a fresh Driver, so
// the stream must be closed and the calls dropped beforehand or their handles are lost.
struct Driver {
    std::string code;
    OnlineGameInfo info;
    int mySeat = 0;  // 0: watching
    std::deque<OnlineEvent> queue;  // events not played on the board yet
    // Handed over when a stream is opened, and the mark below which arriving events are dropped as
    // repeats.
    int64_t lastReceived = 0;       // the last event taken from the server
    platform::NetHandle stream = 0;
    // Set once an outage has been announced, so that it is told once and not in each frame.
    bool streamDown = false;
    // Cleared when reloading is given up or the server's history cannot be rebuilt. The player
    // cannot fire while it is false; a later reload that works sets it again.
    bool trusted = true;
    // The player's own shot, fired here and not yet confirmed by its event.
    bool ownPending = false;
    // The number of shots fired before this one, which is how the events number shots.
    int64_t ownShot = 0;
    int ownSide = 0, ownPosition = 0;
    // Check value of the board right after the shot was fired here, kept to compare with the one
    // in its event.
    uint32_t ownCheck = 0;
    OnlineCall post;
    bool posting = false;
    // The server has taken the shot: nothing more is posted, but ownPending stays set until the
    // event arrives.
    bool postAccepted = false;
    int postRetry = 0;
    // A shot from elsewhere being walked to and fired.
    bool telling = false;
    // Reloading from the server.
    bool reloadWanted = false;
    OnlineCall get;
    int reloadRetry = 0;
    int reloadTries = 0;
    bool endSeen = false;
    std::string line;
    int lineFrames = 0;
    // What the server's end said, and whether the board agreed.
    std::vector<int32_t> endScores;
};
Driver driver;

void say(const std::string& line, bool toLog) {
    driver.line = line;
    driver.lineFrames = LineFrames;
    report.lines.push_back(line);
    if (toLog) std::fprintf(stderr, "troka: online game %s: %s\n", driver.code.c_str(), line.c_str());
}

std::string seatName(int seat) {
    if (seat >= 1 && seat <= 6 && !driver.info.names[seat].empty()) return driver.info.names[seat];
    return "Player " + std::to_string(seat);
}

// Closes any earlier stream first, so one at most is open for the game.
void openStream() {
    if (driver.stream) platform::netCloseStream(driver.stream);
    driver.stream = platform::netOpenStream(online.server + "/api/games/" + driver.code + "/events", driver.lastReceived);
    driver.streamDown = false;
}

void closeStream() {
    if (driver.stream) platform::netCloseStream(driver.stream);
    driver.stream = 0;
}

// Moves forward only, so events played again after a reload do not lower what the player has
// already seen.
void noteSeen(int64_t n) {
    if (n > onlineSeen(driver.code)) noteOnlineSeen(driver.code, n);
    report.lastShown = std::max(report.lastShown, n);
}

// The game as the server has it: the board at what the player had seen, the
// rest queued to be played.
bool takeGame(const OnlineGameInfo& info, OnlineRebuild* r) {
    driver.info = info;
    // The queue and lastReceived are replaced only after the rebuild has worked. If events 1 to 6
    // are known and the board stands at 4, then 5 and 6 are queued and lastReceived becomes 6.
    if (!rebuildOnlineGame(info, onlineSeen(driver.code), r)) return false;
    driver.queue.clear();
    for (const OnlineEvent& e : info.history)
        if (e.n > r->applied) driver.queue.push_back(e);
    driver.lastReceived = info.history.empty() ? 0 : info.history.back().n;
    return true;
}

// Asks for a reload, which reloadStep begins on its next turn. Closing the stream keeps further
// events out until the new copy is in place. An empty reason leaves the line already on show. The
// count of tries is kept, so repeated failures still add up.
void wantReload(const std::string& why) {
    if (!why.empty()) say(why, false);
    driver.reloadWanted = true;
    driver.reloadRetry = 0;
    closeStream();
}

// The told shot stops short; the driver's presses are dropped.
void stopTelling() {
    driver.telling = false;
    computerForgetTold();
    platform::dropFedButtons();
    gs.input.held = HeldDirections{};
}

// Moves a wanted reload along without blocking: wait out the pause, start the request, and take
// the answer in a later frame. The board is left alone until a game has arrived and been parsed.
void reloadStep() {
    if (!driver.reloadWanted) return;
    if (!driver.get.handle && driver.get.status != CallWaiting) {
        if (driver.reloadRetry > 0) {
            --driver.reloadRetry;
            return;
        }
        callStart(driver.get, "GET", "/api/games/" + driver.code);
    }
    if (!callOver(driver.get)) return;
    // Copied out and cleared at once, so that the next try starts with an unused call whichever
    // way this one ends.
    OnlineCall got = driver.get;
    driver.get = OnlineCall{};
    OnlineGameInfo info;
    OnlineRebuild r;
    if (got.status == CallOk && !parseOnlineGame(got.body, &info)) callNotUnderstood(got, "the game");
    if (got.status != CallOk) {
        say(got.line, false);
        if (++driver.reloadTries >= ReloadGiveUpTries) {
            // Nothing more is taken from this server; the board stays as it is.
            driver.reloadWanted = false;
            driver.trusted = false;
            return;
        }
        // Each failure waits longer: 60, 120, 180 and 240 frames, or two to eight seconds. The
        // fifth failure in a row gives up above.
        driver.reloadRetry = RetryFrames * driver.reloadTries;
        return;
    }
    driver.reloadWanted = false;
    // The board is about to be replaced, so a shot being walked to and an own shot awaiting
    // confirmation no longer apply. If the server did take the own shot, it comes back in the
    // history.
    stopTelling();
    driver.ownPending = false;
    if (!takeGame(info, &r)) {
        say(r.fault, true);
        driver.trusted = false;
        return;
    }
    driver.reloadTries = 0;
    driver.trusted = true;
    gs.rules = r.state;
    freshBoardView();
    // Opened last, because takeGame has by now set lastReceived to the end of the new history, and
    // the stream goes on from there.
    openStream();
}

// Takes what the stream has brought and queues it; nothing is put on the board here. One event
// that cannot be parsed asks for a reload, since passing over it would leave a gap in the game.
void streamStep() {
    if (!driver.stream) return;
    std::string error;
    bool connected = platform::netStreamConnected(driver.stream, &error);
    if (!connected && !error.empty() && !driver.streamDown) {
        driver.streamDown = true;
        say(doesNotAnswer(), false);
    }
    if (connected && driver.streamDown) {
        driver.streamDown = false;
        // Takes down the outage message alone; another line that has replaced it keeps its time.
        if (driver.line == doesNotAnswer()) driver.lineFrames = 0;
    }
    platform::NetEvent ev;
    while (driver.stream && platform::netNextEvent(driver.stream, &ev)) {
        OnlineEvent e;
        if (!parseOnlineEvent(ev.data, &e)) {
            std::fprintf(stderr, "troka: online game %s: an event not understood: %s\n", driver.code.c_str(),
                         ev.data.substr(0, 200).c_str());
            wantReload("The server's answer was not understood");
            return;
        }
        // After a reconnection the same events may arrive again; with lastReceived at 6, a second
        // 5 or 6 is dropped.
        if (e.n <= driver.lastReceived) continue;
        driver.lastReceived = e.n;
        driver.queue.push_back(e);
    }
}

// Sends the player's own shot and repeats it until the server takes or refuses it. A retry carries
// the same shot number, side and position, so it is the same move and not a second one.
void postStep() {
    if (!driver.ownPending || driver.postAccepted) return;
    if (!driver.posting) {
        // Counts the pause down and goes on in the very frame it reaches zero.
        if (driver.postRetry > 0 && --driver.postRetry > 0) return;
        json body{{"shot", driver.ownShot}, {"side", driver.ownSide}, {"position", driver.ownPosition}};
        callStart(driver.post, "POST", "/api/games/" + driver.code + "/shots", body.dump(), "application/json", true);
        driver.posting = true;
    }
    if (!callOver(driver.post)) return;
    driver.posting = false;
    if (driver.post.status == CallOk) {
        // Accepted: its event confirms it on the board (the server's word).
        driver.post = OnlineCall{};
        driver.postAccepted = true;
        return;
    }
    // Busy or out of storage for now: the same shot again shortly.
    bool later = driver.post.httpStatus == 429 || driver.post.httpStatus >= 500;
    // A refusal that is not a passing one is final: the board here already shows a shot the server
    // does not have, so the game is fetched again to undo it.
    if (driver.post.status == CallRefused && !later) {
        std::string why = "The server refused the shot: " + driver.post.line;
        driver.post = OnlineCall{};
        driver.ownPending = false;
        wantReload(why);
        return;
    }
    // No answer (or not yet): the same shot again later, which the server plays once.
    say(driver.post.line, false);
    driver.post = OnlineCall{};
    driver.postRetry = RetryFrames;
}

bool isShot(const OnlineEvent& e) { return e.type == "shot" || e.type == "timeout"; }

// A check value the board does not bear out: shown, logged, and the stream
// is no longer believed.
void checkDiffers(const OnlineEvent& e) {
    char line[120];
    // Shots are numbered from 0 in the events and from 1 for the reader, so shot 4 is shown as 5.
    std::snprintf(line, sizeof line, "The server's game differs from this one at shot %lld", (long long)e.shot + 1);
    say(line, true);
    wantReload("");
}

// Brings queued events to the board in order. It stops while a shot is being told or a reload is
// wanted. A told shot's event stays at the front of the queue until toldFired takes it; the others
// are noted as seen and removed here.
void queueStep() {
    while (!driver.queue.empty() && !driver.telling && !driver.reloadWanted) {
        OnlineEvent& e = driver.queue.front();
        if (e.type == "join") {
            if (e.seat >= 1 && e.seat <= 6) driver.info.names[e.seat] = e.name;
        } else if (e.type == "replaced") {
            if (e.seat >= 1 && e.seat <= 6) driver.info.computer[e.seat] = true;
            say(seatName(e.seat) + ": the computer has the seat now", false);
        } else if (e.type == "end") {
            driver.endSeen = true;
            driver.endScores = e.scores;
            bool same = (int)e.scores.size() == gs.rules.playerCount;
            // The server's list starts at 0 and the board's seats at 1, so entry 0 belongs to
            // player 1.
            for (int i = 0; same && i < (int)e.scores.size(); ++i) same = e.scores[i] == gs.rules.scores[i + 1];
            if (!same) say("The server's scores differ from this game's", true);
        } else if (isShot(e)) {
            int64_t fired = gs.rules.stats.shotsFired;
            // The own shot is already on this board, so its event is compared with what was fired
            // and is not played a second time.
            if (driver.ownPending && e.shot == driver.ownShot) {
                if (e.seat != driver.mySeat || e.side != driver.ownSide || e.position != driver.ownPosition) {
                    // Another shot took this turn first (the clock ran out).
                    wantReload("The server played this turn before the shot arrived");
                    return;
                }
                driver.ownPending = false;
                // The event may overtake the answer to the POST; once the shot is confirmed, that
                // answer is no longer needed.
                callDrop(driver.post);
                driver.posting = false;
                // Compares with the value kept when the shot was fired, which belongs to exactly
                // this shot.
                if (driver.ownCheck != e.check) {
                    checkDiffers(e);
                    return;
                }
            } else if (e.shot == fired && gs.rules.turnsLeft > 0) {
                // The shooter is still busy with the last shot; the event stays in front and is
                // tried again in the next frame.
                if (!gs.shooter.ready) return;
                // Walked to and fired as a computer seat's shot; checked once fired.
                driver.telling = true;
                gs.input.held = HeldDirections{};
                computerShootAt(ShotPlace{(ShooterSide)e.side, e.position});
                if (e.type == "timeout") {
                    char line[80];
                    std::snprintf(line, sizeof line, "Player %d timed out: the computer played", e.seat);
                    say(line, false);
                }
                return;
            } else {
                // The shot is neither the own one nor the next one here, so this board and the
                // server's have come apart and playing on could not bring them together.
                wantReload("The game moved on: reloading it");
                return;
            }
        }
        noteSeen(e.n);
        driver.queue.pop_front();
    }
}

// The told shot has been fired: the board against the server's check.
void toldFired() {
    driver.telling = false;
    if (driver.queue.empty()) return;
    OnlineEvent e = driver.queue.front();
    driver.queue.pop_front();
    if (stateCheckValue(gs.rules) != e.check) {
        checkDiffers(e);
        return;
    }
    noteSeen(e.n);
}

// True when a press may fire the player's own shot. The queue must be empty as well, since a
// waiting event means the board is behind the server and the shot would be aimed at an old
// position.
bool myTurnLive() {
    return driver.mySeat > 0 && gs.rules.currentPlayer == driver.mySeat && !driver.info.computer[driver.mySeat] &&
           !driver.telling && driver.queue.empty() && !driver.ownPending && !driver.reloadWanted && driver.trusted &&
           gs.rules.turnsLeft > 0 && gs.shooter.ready;
}

// Fires at once on this board and lets the server confirm later. The shot number and place are
// noted before fireShot changes the state, and the check value after it, when gs.rules holds the
// result. Posting here sends the shot in the same frame.
void ownFire() {
    driver.ownShot = gs.rules.stats.shotsFired;
    driver.ownSide = gs.shooter.side;
    driver.ownPosition = gs.shooter.position;
    driver.ownPending = true;
    driver.posting = false;
    driver.postAccepted = false;
    driver.postRetry = 0;
    fireShot();
    driver.ownCheck = stateCheckValue(gs.rules);
    postStep();
}

// The order matters: a finished reload puts board and stream in place first, and the stream fills
// the queue before queueStep plays from it.
void networkStep() {
    if (driver.lineFrames > 0) --driver.lineFrames;
    reloadStep();
    streamStep();
    postStep();
    queueStep();
}

void pauseOnline() {
    if (playHooks.pause) playHooks.pause();
}

// The game's play step: the network first, then the buttons. Another seat's
// shot comes as fed presses; the player's own buttons move and fire only on
// their own turn, and B pauses when there is nothing of theirs to fire.
void onlineInputStep() {
    PlayInput& in = gs.input;
    platform::screenInput = {"online play", DirectionButtons | ChoiceButtons | buttonBit(BtnSelect)};
    networkStep();
    computerStep();
    bool live = myTurnLive();
    SDL_Event event;
    while (platform::pollEvent(&event)) {
        if (event.type == SDL_JOYBUTTONDOWN) {
            int b = event.jbutton.button;
            // Fed presses are dealt with here and go no further, so a fed A cannot be taken for
            // the player's own fire. It fires only while a shot is being told; one left over after
            // that does nothing.
            if (platform::lastEventFed()) {
                if (shooterPressStep(b)) continue;
                if (b == BtnA && driver.telling) {
                    fireShot();
                    toldFired();
                }
                continue;
            }
            if (b == BtnStart || (b == BtnB && !live)) {
                pauseOnline();
                if (gameAbandoned) return;
                // Worked out again, because the pause page can ask for a reload and the turn is
                // then no longer open.
                live = myTurnLive();
                continue;
            }
            switch (b) {
                case BtnSelect:
                    if (playHooks.showGoal) playHooks.showGoal();
                    continue;
                case BtnL:
                case BtnR: playRandomTrack(); continue;
                case BtnVolUp: in.volumeStep = 3; continue;
                case BtnVolDown: in.volumeStep = -3; continue;
                default: break;
            }
            if (!live) continue;
            if (shooterPressStep(b)) continue;
            if (b == BtnA || b == BtnB || b == BtnX || b == BtnY || b == BtnClick) {
                ownFire();
                // A second press in the same frame must not fire again.
                live = false;
            } else if (b == BtnHint) {
                showHint();
            }
        } else if (event.type == SDL_JOYBUTTONUP) {
            releaseButton(event.jbutton.button);
        } else if (event.type == SDL_QUIT) {
            gs.endCode = Stopped;
        } else if (event.type == SDL_ACTIVEEVENT) {
            if (platform::focusLost(event)) {
                pauseOnline();
                if (gameAbandoned) return;
            }
        }
    }
    shooterMoveStep();
    if (in.volumeStep != 0) stepVolume(in.volumeStep);
    // Copies the driver's state as it stands after this step into the report that lastOnlineGame
    // hands out.
    report.yourTurn = myTurnLive();
    report.sending = driver.ownPending;
    report.watching = driver.telling;
    report.reloading = driver.reloadWanted;
}

// Today's Multi-Player panel, and the game's one line above the board.
void onlinePanel() {
    drawPlayersPanel();
    SDL_Surface* s = assets.screen;
    if (!s) return;
    std::string text;
    bool fault = false;
    // The first case that fits wins: a passing line hides the rest for its four seconds, then come
    // game over, the shot being sent, the player's own turn, and whoever else is to play.
    if (driver.lineFrames > 0) {
        text = driver.line;
        fault = true;
    } else if (gs.rules.turnsLeft <= 0) {
        text = "Game over";
    } else if (driver.ownPending) {
        text = "Sending the shot...";
    } else if (driver.mySeat > 0 && gs.rules.currentPlayer == driver.mySeat && !driver.info.computer[driver.mySeat]) {
        text = "Your turn";
    } else {
        text = (driver.mySeat == 0 ? "Watching: " : "") + seatName(gs.rules.currentPlayer) + " to play";
    }
    blendBox(s, 0, 22, 239, 37, SDL_MapRGB(s->format, 0, 0, 0), 150);
    drawTextSmall(s, text.c_str(), 4, 23, White, fault ? 220 : White, fault ? 96 : White);
}

bool onlineGameOver() {
    // No turns left is not enough: the last shot must also be confirmed by the server, or fully
    // told, before the game may close.
    if (gs.rules.turnsLeft > 0 || driver.ownPending || driver.telling) return false;
    // The server's end, if it came with the last shot, is held up against the board.
    queueStep();
    return true;
}

void onlineEndScreen() {
    menus.page = OnlinePage;
    menus.item = 0;
    drawMenuPage();
}

// The seats before the game starts, joins as they come; false when the
// player left (B) or the server went quiet.
bool waitForSeats() {
    PageInput in;
    closeDoors(OnlinePage);
    auto draw = [&]() {
        SDL_Surface* s = assets.screen;
        if (!s) return;
        clearScreen();
        drawBackdrop();
        std::string title = "Game " + driver.code;
        drawPageTitle(s, title.c_str());
        for (int seat = 1; seat <= driver.info.players; ++seat) {
            int y = ListY + ListHeight * (seat - 1);
            char label[16];
            std::snprintf(label, sizeof label, "Player %d", seat);
            drawTextMedium(s, label, 40, y, White, White, White);
            bool taken = !driver.info.names[seat].empty();
            drawTextMedium(s, taken ? driver.info.names[seat].c_str() : "...", 150, y, White, White, taken ? White : 160);
            if (seat == driver.mySeat) drawTextMedium(s, "(you)", 250, y, 200, 200, 200);
        }
        drawTextCentredMedium(s, "Waiting for players   B back", 198, 200, 200, 200);
        if (driver.lineFrames > 0) drawTextCentredMedium(s, driver.line.c_str(), 218, White, 96, 96);
    };
    draw();
    openDoors();
    for (;;) {
        if (driver.lineFrames > 0) --driver.lineFrames;
        streamStep();
        while (!driver.queue.empty()) {
            OnlineEvent e = driver.queue.front();
            driver.queue.pop_front();
            // Events taken off the queue are added to the history, because openOnlineGame rebuilds
            // the board from driver.info once this returns.
            driver.info.history.push_back(e);
            if (e.type == "join" && e.seat >= 1 && e.seat <= 6) driver.info.names[e.seat] = e.name;
            if (e.type == "start") {
                driver.info.status = "running";
                // Whatever came after the start is played on the board.
                driver.info.history.insert(driver.info.history.end(), driver.queue.begin(), driver.queue.end());
                driver.queue.clear();
                return true;
            }
        }
        draw();
        presentFrame();
        readPage(in, "waiting for players", ChoiceButtons);
        if (in.quit || (in.pressed >= 0 && isBack(in.pressed))) return false;
    }
}

// The pause page's "Reset Game" would deal a new board: here it asks the
// server for the game again instead.
MenuItem heldResetItem;
// Marks the reload before the game resumes; the request itself goes out in the next input step.
void reloadFromPause() {
    wantReload("Reloading the game from the server");
    resumeGame();
}

}  // namespace

// Refers to the one shared report, which changes as a game is played and is replaced when another
// is opened, so copy what has to be kept.
const OnlineGameReport& lastOnlineGame() { return report; }

void playOnlineGame(const std::string& code) {
    // Stream and calls of the previous game are let go before the driver is overwritten, since
    // their handles live in it.
    closeStream();
    callDrop(driver.post);
    callDrop(driver.get);
    driver = Driver{};
    driver.code = code;
    report = OnlineGameReport{};
    report.code = code;

    OnlineCall call;
    callStart(call, "GET", "/api/games/" + code);
    while (!callOver(call)) {
        drawMenuPage();
        drawTextCentredMedium(assets.screen, "Opening the game...", 218, White, White, White);
        presentFrame();
    }
    if (call.status != CallOk) {
        report.lines.push_back(call.line);
        sayLine(call.line);
        backToOnlinePage();
        return;
    }
    openOnlineGame(code, call.body);
}

// Plays or watches a game whose JSON is at hand: find the player's seat, wait for the start if
// need be, rebuild the board, and run it as a multi-player game with its own input, end and panel.
// Coming from playOnlineGame the code already matches, so the fresh driver and report are kept.
void openOnlineGame(const std::string& code, const std::string& gameJson) {
    if (driver.code != code) {
        closeStream();
        driver = Driver{};
        driver.code = code;
        report = OnlineGameReport{};
        report.code = code;
    }
    OnlineGameInfo info;
    if (!parseOnlineGame(gameJson, &info)) {
        OnlineCall call;
        callNotUnderstood(call, "the game");
        report.lines.push_back(call.line);
        sayLine(call.line);
        backToOnlinePage();
        return;
    }
    driver.info = info;
    driver.lastReceived = info.history.empty() ? 0 : info.history.back().n;
    // The seat is found by comparing names. If none matches, or the player is not signed in,
    // mySeat stays 0 and the game is watched.
    if (onlineSignedIn())
        for (int seat = 1; seat <= info.players; ++seat)
            if (!info.names[seat].empty() && info.names[seat] == online.config.name) driver.mySeat = seat;
    report.seat = driver.mySeat;
    // With no server there is nothing to follow: the game as it was handed over.
    if (!online.server.empty()) openStream();

    if (info.status == "waiting" && !waitForSeats()) {
        closeStream();
        backToOnlinePage();
        return;
    }
    OnlineRebuild r;
    // Uses driver.info and not info: while waiting, the joins and the start were added to the
    // driver's copy alone.
    if (!takeGame(driver.info, &r)) {
        say(r.fault, true);
        sayLine(r.fault);
        closeStream();
        backToOnlinePage();
        return;
    }
    // A history without a start event gives no board, so there is nothing to run.
    if (!r.started) {
        closeStream();
        backToOnlinePage();
        return;
    }
    // Events seen while waiting are on the screen already.
    noteSeen(r.applied);

    // A copy, so the changes to the hooks below do not reach the menu's own multi-player game.
    GameDef def = *menuGame(MultiPlayer);
    def.failed = onlineGameOver;
    def.endScreen = onlineEndScreen;
    def.inputStep = onlineInputStep;
    GameSetup setup = multiPlayerSetup(r.state.playerCount, r.state.turnsLeft, 0, Normal);
    setup.resume = true;
    // Starts from the rebuilt board; the events after it are still in the queue and are played out
    // in front of the player.
    setup.resumeState = r.state;

    // The panel hook and the pause item are shared with games played here, so both are saved
    // before the run and put back after it.
    ModeHook panel = modeHooks.statusPanel[MultiPlayer];
    modeHooks.statusPanel[MultiPlayer] = onlinePanel;
    heldResetItem = menus.pages[PausePage].items[1];
    menus.pages[PausePage].items[1].label = "Reload Game";
    menus.pages[PausePage].items[1].action = reloadFromPause;
    // Records and the last game's replay belong to games played here alone.
    holdSaves();
    runGame(setup, def);
    // Options chosen on the pause page are the player's own all the same.
    Settings chosen = settings;
    // The settings are copied before the release, put back after it and only then written, so what
    // was chosen during the game is what gets saved.
    releaseSaves();
    settings = chosen;
    writeSaveFile();
    menus.pages[PausePage].items[1] = heldResetItem;
    modeHooks.statusPanel[MultiPlayer] = panel;

    // Read after the run, while gs.rules still holds the final board. Ended goes by this board's
    // turns, endSeen by whether the server's end event was reached, so a game left early may have
    // neither.
    for (int i = 1; i <= 6; ++i) report.scores[i] = gs.rules.scores[i];
    report.ended = gs.rules.turnsLeft <= 0;
    report.endSeen = driver.endSeen;
    report.endScores = driver.endScores;
    closeStream();
    callDrop(driver.post);
    callDrop(driver.get);
}
