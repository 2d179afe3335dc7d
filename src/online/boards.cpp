/*
 * Runs the online board pages: it fetches a board and shows it, plays an entry's replay, lists the
 * record boards and sends the player's record replays. The board page keeps its state in
 * boardView, which runBoardPage fills from the answer and drawBoardPage only reads. Server calls
 * are started and then polled once a frame, so the pages go on drawing and taking presses
 * meanwhile. Sending works the same way through a SendPage, one replay at a time. Pages are drawn
 * while the doors are closed and shown by opening them.
 */
#include "online/daily.h"

#include <cstdio>
#include <utility>
#include <vector>

#include "app/assets.h"
#include "app/replayfile.h"
#include "app/savefile.h"
#include "modes/challenges.h"
#include "modes/modes.h"
#include "modes/watch.h"
#include "online/answers.h"
#include "online/state.h"
#include "protocol/boards.h"
#include "ui/draw.h"
#include "ui/pagekit.h"
#include "ui/pages.h"

// Shared by the page loop, the drawing and the replay viewer, and reset each time runBoardPage
// starts.
BoardView boardView;

namespace {

// Seconds are shown as minutes and two digits: 125 gives 125 / 60 = 2 and 125 % 60 = 5, so "2:05".
std::string valueText(int64_t value, bool seconds) {
    if (!seconds) return std::to_string(value);
    // The largest int64_t divided by 60 has 18 digits; with the colon, two digits and the end mark
    // that is 22 characters.
    char text[24];
    std::snprintf(text, sizeof text, "%lld:%02lld", (long long)(value / 60), (long long)(value % 60));
    return text;
}

// ---- A board ----

// A board's entry on the screen, fetched from the server; the line says why not.
void watchEntry(PageReader& reader, const BoardEntry& entry) {
    OnlineCall call;
    callStart(call, "GET", "/api/replays/" + std::to_string(entry.replay));
    // While this is set drawBoardPage shows the asking line, so it is cleared on both ways out of
    // the wait.
    boardView.asking = true;
    if (!waitForCall(reader, call, [] { drawBoardPage(); })) {
        boardView.asking = false;
        return;
    }
    boardView.asking = false;
    if (call.status != CallOk) {
        boardView.line = call.line;
        boardView.lineBad = true;
        return;
    }
    Replay replay;
    char why[200];
    // The body is raw replay bytes, not JSON. When it cannot be decoded, the reason in why becomes
    // the page's line.
    if (!decodeReplay(reinterpret_cast<const uint8_t*>(call.body.data()), call.body.size(), &replay, why,
                      sizeof why)) {
        boardView.line = std::string("Cannot watch it: ") + why;
        boardView.lineBad = true;
        return;
    }
    // An old error would otherwise hide the foot's hint once the board is back.
    boardView.line.clear();
    closeDoors(OnlinePage);
    watchReplay(replay, gameForReplay(replay.header));
    setBackdropFullScreen();
    // The board is set up and redrawn before the doors open, so they open on it and not on what
    // the replay left.
    menus.page = OnlinePage;
    drawBoardPage();
    openDoors();
}

// Indexes without a check, so callers first make sure that row is below the number of entries.
bool watchable(int row) {
    const BoardEntry& e = boardView.entries[(size_t)row];
    // The player's own game is open to them.
    return e.open || (onlineSignedIn() && e.name == online.config.name);
}

}  // namespace

// An empty board means the daily board, whose entries carry "score"; a record board is given by
// name and its entries carry "value". Returns when the player goes back or quits.
void runBoardPage(const std::string& title, const std::string& path, const std::string& board, bool seconds) {
    closeDoors(OnlinePage);
    boardView = BoardView{};
    boardView.title = title;
    boardView.board = board;
    boardView.seconds = seconds;
    OnlineCall call;
    // The last argument is true only for the daily board of a signed-in player.
    callStart(call, "GET", path, "", "application/json", board.empty() && onlineSignedIn());
    boardView.asking = true;
    drawBoardPage();
    openDoors();

    PageReader reader;
    for (;;) {
        // asking is cleared at once, so the answer is handled in one frame only and the call is
        // dropped after it.
        if (boardView.asking && callOver(call)) {
            boardView.asking = false;
            BoardAnswer answer;
            if (call.status == CallOk && !readBoard(call.body, board.empty() ? "score" : "value", &answer))
                callNotUnderstood(call, "the board");
            boardView.entries = answer.entries;
            boardView.opens = answer.opens;
            bool ranked = answer.ranked;
            int64_t rank = answer.rank, of = answer.of, value = answer.value;
            // Tested after the read, so that a status changed by callNotUnderstood is seen here as
            // well as a failed call.
            if (call.status != CallOk) {
                boardView.line = call.line;
                boardView.lineBad = true;
            }
            // A record board names nobody: the player's own line is theirs by name.
            for (size_t i = 0; !ranked && board.size() && i < boardView.entries.size(); ++i)
                if (onlineSignedIn() && boardView.entries[i].name == online.config.name) {
                    ranked = true;
                    // Ranks count from 1: a match at index 2 is rank 3. Setting ranked also ends
                    // the loop at the first match.
                    rank = (int64_t)i + 1;
                    value = boardView.entries[i].value;
                }
            boardView.ranked = ranked;
            boardView.rank = rank;
            boardView.of = of;
            boardView.value = value;
            callDrop(call);
        }
        drawBoardPage();
        presentFrame();
        pageFrame(reader, "online board", ChoiceButtons | buttonBit(BtnUp) | buttonBit(BtnDown));
        // Taken after the answer is handled, so presses of the same frame already move over the
        // new entries.
        int count = (int)boardView.entries.size();
        PagePress press;
        while (nextPress(reader, &press)) {
            switch (press.act) {
                case PageQuit:
                    // The call may still be under way, so both ways out drop it before call goes
                    // out of scope.
                    callDrop(call);
                    return;
                case PageBack:
                    callDrop(call);
                    closeDoors(OnlinePage);
                    return;
                case PageUp:
                case PageDown:
                    // Adding count keeps the sum from going negative: up from row 0 of 10 gives (0
                    // - 1 + 10) % 10 = 9. An empty board is left out, as it would divide by zero.
                    if (count > 0) boardView.row = (boardView.row + (press.act == PageUp ? -1 : 1) + count) % count;
                    break;
                case PageChoose:
                    // The bound is tested before watchable, which indexes the entries with this
                    // row.
                    if (boardView.asking || boardView.row >= count || !watchable(boardView.row)) break;
                    watchEntry(reader, boardView.entries[(size_t)boardView.row]);
                    forgetHeld(reader);
                    break;
                default:
                    break;
            }
        }
    }
}

namespace {

// ---- Record boards ----

// The protocol's boards, in its order, as this game names them.
struct BoardTitle {
    const char* title;
    // Used where several boards are joined in one line after a send.
    const char* shortTitle;
};
// The index is shared with RecordBoards: openBoard and boardShortTitle use one number for both
// tables, so a change of order must be made in both.
const BoardTitle boardTitles[RecordBoardCount] = {
    {"High Score", "High Score"},
    {"No-Miss", "No-Miss"},
    {"Fixed Timer", "Fixed Timer"},
    {"Relative Timer", "Rel.Timer"},
    {"Longest Relative Timer", "Rel.Timer time"},
};
// The send item sits just past the last board, so the menu has SendItem + 1 items.
constexpr int SendItem = RecordBoardCount;
const char* const SendLabel = "Send My Records";
constexpr int RecordItemY = 34;

void openBoard(int b) {
    const RecordBoardDef& r = RecordBoards[b];
    runBoardPage(boardTitles[b].title, std::string("/api/records/") + r.name, r.name, r.seconds);
}

const char* boardShortTitle(const std::string& name) {
    const RecordBoardDef* r = recordBoard(name.c_str());
    // The distance from the start of RecordBoards is the title's index. A name this game does not
    // know gives null.
    return r ? boardTitles[r - RecordBoards].shortTitle : nullptr;
}

// The eight records of the High Scores, in its order, and the board each is
// best seen on (the shot records' games go to the high-score board).
struct RecordRow {
    const char* label;
    int board;
};
// A row's place is also the number given to recordReplayPath, so the order decides which file goes
// with which label. The board numbers index boardTitles: 4 is "Longest Relative Timer".
const RecordRow recordRows[8] = {
    {"High Score", 0},     {"Best Shot", 0},  {"Longest Rel.Timer", 4}, {"No-Miss", 1},
    {"Most Sets", 0},      {"Most Bloks", 0}, {"Rel.Timer", 3},         {"Fixed Timer", 2},
};

// A row goes from waiting to sending, then to done, refused or not sent. A skipped row does not
// enter the queue.
enum SendState { SendWaiting, SendSending, SendDone, SendSkipped, SendRefused, SendNotSent };
struct SendRow {
    SendState state = SendWaiting;
    std::string bytes;
    std::string line;
};

struct SendPage {
    SendRow rows[8];
    int row = 0;
    // The row whose replay is in call, or -1 when none is; there is one call, so one row at a
    // time.
    int sending = -1;
    OnlineCall call;
    std::string line;
};

// Why the boards take no record from this game, by RecordRefusal; null when they do.
const char* const NoBoardLines[RecordNoBoardMode + 1] = {
    nullptr, "a Multi-Player game: no board", "a challenge: no board", "hints were used: no board",
    "no board for this game"};

// Decides before anything is sent which rows have a game to send. Rows left in SendWaiting are the
// queue that sendNext works through.
void prepareSends(SendPage& p) {
    for (int i = 0; i < 8; ++i) {
        SendRow& row = p.rows[i];
        Replay replay;
        char why[200];
        // A replay that cannot be read counts as none kept, and the reason is not shown.
        if (!readReplayFile(recordReplayPath(i).c_str(), &replay, why, sizeof why)) {
            row.state = SendSkipped;
            row.line = "no game kept";
            continue;
        }
        // The refusal is the index into NoBoardLines; its null first entry means the boards take
        // the game.
        if (const char* no = NoBoardLines[recordRefusal(replay.header)]) {
            row.state = SendSkipped;
            row.line = no;
            continue;
        }
        std::vector<uint8_t> bytes = encodeReplay(replay);
        row.bytes.assign(bytes.begin(), bytes.end());
        // One game often sets several records: it goes once.
        for (int k = 0; k < i; ++k)
            if (p.rows[k].bytes == row.bytes) {
                row.state = SendSkipped;
                row.line = std::string("the game of ") + recordRows[k].label;
                row.bytes.clear();
            }
    }
}

// Turns a successful call into the row's text. An unreadable answer is passed to
// callNotUnderstood, so the caller looks at the call's status again afterwards.
std::string recordsLine(OnlineCall& call) {
    std::vector<std::pair<std::string, bool>> boards;
    if (!readRecordsAnswer(call.body, &boards)) {
        callNotUnderstood(call, "the records submission");
        return call.line;
    }
    std::string best;
    for (const auto& [name, isBest] : boards) {
        const char* title = boardShortTitle(name);
        // Two boards give "best on High Score, No-Miss". Boards without a title here are left out,
        // even when they are a best.
        if (isBest && title) best += (best.empty() ? "" : ", ") + std::string(title);
    }
    return best.empty() ? "sent, not beyond your best" : "best on " + best;
}

// First settles the call that has ended, then starts the next waiting row. Call it only when
// nothing is on its way or callOver says the call is done, since it drops the call.
void sendNext(SendPage& p) {
    if (p.sending >= 0) {
        SendRow& row = p.rows[p.sending];
        if (p.call.status == CallOk) {
            row.line = recordsLine(p.call);
            // Read after recordsLine, which may have found the answer unreadable.
            row.state = p.call.status == CallOk ? SendDone : SendRefused;
        } else if (p.call.status == CallRefused) {
            // A refusal concerns this replay alone, so the next row still gets its turn.
            row.state = SendRefused;
            row.line = p.call.line;
        } else {
            // Nobody answers: the rest would fare no better.
            p.line = p.call.line;
            for (SendRow& r : p.rows)
                if (r.state == SendWaiting || r.state == SendSending) {
                    // With no row left waiting, the loop below starts nothing and sending stays at
                    // -1.
                    r.state = SendNotSent;
                    r.line = "not sent";
                }
        }
        callDrop(p.call);
        p.sending = -1;
    }
    for (int i = 0; i < 8; ++i)
        if (p.rows[i].state == SendWaiting) {
            p.rows[i].state = SendSending;
            p.rows[i].line = "sending...";
            p.sending = i;
            // One call per pass: the return leaves the other waiting rows for when this one has
            // ended.
            callStart(p.call, "POST", "/api/records/submit", p.rows[i].bytes, "application/octet-stream", true);
            return;
        }
}

void drawSendPage(const SendPage& p) {
    SDL_Surface* s = assets.screen;
    if (!s) return;
    drawPageFrame("Send Records");
    for (int i = 0; i < 8; ++i) {
        int y = 34 + 19 * i;
        if (i == p.row) drawRowBar(y, 18);
        drawTextMedium(s, recordRows[i].label, 14, y, 255, 255, 255);
        const SendRow& r = p.rows[i];
        // Done is yellow, refused or not sent is light red, and the rest is grey.
        bool bad = r.state == SendRefused || r.state == SendNotSent;
        Uint8 g = r.state == SendDone ? 255 : bad ? 96 : 200;
        drawTextSmall(s, r.line.c_str(), 140, y + 2, bad ? 255 : r.state == SendDone ? 255 : 200, g,
                      r.state == SendDone ? 0 : bad ? 96 : 200);
    }
    drawPageFoot("; the board   < back", nullptr, p.line, true);
}

}  // namespace

namespace {

// The foot's hint: a row still closed says when it opens instead of "watch".
std::string footLine() {
    const BoardView& v = boardView;
    if (v.entries.empty()) return "< back";
    // The bound comes first because watchable indexes the entries.
    if (v.row < (int)v.entries.size() && !watchable(v.row)) {
        // "2026-12-19T00:15:00Z": the hour and minute, in UTC as the days are.
        std::string at = v.opens.size() >= 16 ? " from " + v.opens.substr(11, 5) + " UTC" : " tomorrow";
        // With the time above this reads "Watch from 00:15 UTC"; when opens is too short to hold a
        // minute it says "Watch tomorrow".
        return "Watch" + at + "   < back";
    }
    return "; watch   < back";
}

}  // namespace

void drawBoardPage() {
    SDL_Surface* s = assets.screen;
    if (!s) return;
    const BoardView& v = boardView;
    drawPageFrame(v.title.c_str());
    // Becomes true when the player's rank is among the rows drawn; the separate "You" line is then
    // not needed.
    bool mine = false;
    for (size_t i = 0; i < v.entries.size() && i < 10; ++i) {
        // Ten rows of 16 from y 30 end at 190, just above the "You" line at 194.
        int y = 30 + 16 * (int)i;
        const BoardEntry& e = v.entries[i];
        if ((int)i == v.row) drawRowBar(y, 16);
        bool me = v.ranked && v.rank == (int64_t)i + 1;
        mine = mine || me;
        // No blue turns white into yellow, which marks the player's own row.
        Uint8 b = me ? 0 : 255;
        drawTextMedium(s, (std::to_string(i + 1) + ".").c_str(), 14, y, 255, 255, b);
        drawTextMedium(s, e.name.c_str(), 46, y, 255, 255, b);
        std::string value = valueText(e.value, v.seconds);
        // Rendered first so its width is known: the value ends at x 304 whatever its length. The
        // surface is freed here once copied.
        SDL_Surface* t = renderTextMedium(value.c_str(), 255, 255, b);
        if (t) {
            blitWhole(t, s, 304 - t->w, y + 2);
            SDL_FreeSurface(t);
        }
    }
    // Said only of an answered, empty board; while asking or after an error the foot line speaks
    // instead.
    if (v.entries.empty() && !v.asking && !v.lineBad) drawTextCentredMedium(s, "Nobody is on it yet", 100, 200, 200, 200);
    if (v.ranked && !mine) {
        // Rank 23 of 140 with score 95 reads "You: 23rd of 140, 95"; a zero total leaves out the
        // "of" part.
        std::string you = "You: " + ordinal(v.rank) + (v.of ? " of " + std::to_string(v.of) : "") + ", " +
                          valueText(v.value, v.seconds);
        drawTextCentredMedium(s, you.c_str(), 194, 255, 255, 0);
    }
    // One line at the foot: what is awaited, else the last answer, else the hint.
    if (v.asking)
        drawTextCentredMedium(s, AskingLine, 218, 255, 255, 0);
    else if (!v.line.empty())
        drawTextCentredMedium(s, v.line.c_str(), 218, 255, v.lineBad ? 96 : 255, v.lineBad ? 96 : 255);
    else
        drawTextCentredMedium(s, footLine().c_str(), 218, 200, 200, 200);
}


void drawRecordBoardsPage(int item) {
    if (!assets.screen) return;
    drawPageFrame("Record Boards");
    for (int i = 0; i < RecordBoardCount; ++i) drawPageItem(boardTitles[i].title, RecordItemY + 24 * i, i == item);
    drawPageItem(SendLabel, RecordItemY + 24 * SendItem, item == SendItem);
    drawPageFoot("; choose   < back", nullptr, "", false);
}


void openRecordBoards() {
    closeDoors(OnlinePage);
    int item = 0;
    drawRecordBoardsPage(item);
    openDoors();
    PageReader reader;
    for (;;) {
        drawRecordBoardsPage(item);
        presentFrame();
        pageFrame(reader, "record boards", ChoiceButtons | buttonBit(BtnUp) | buttonBit(BtnDown));
        PagePress press;
        while (nextPress(reader, &press)) {
            if (press.act == PageQuit) return;
            if (press.act == PageBack) {
                showMenuPage(OnlinePage);
                return;
            }
            // Wraps over the boards and the send item: with five boards, up from item 0 gives (0 -
            // 1 + 6) % 6 = 5, the send item.
            if (press.act == PageUp || press.act == PageDown)
                item = (item + (press.act == PageUp ? -1 : 1) + SendItem + 1) % (SendItem + 1);
            if (press.act != PageChoose) continue;
            if (item == SendItem)
                sendRecordReplays();
            else
                openBoard(item);
            // The send page, and a board left with back, return with the doors closed, so this
            // page is restored behind them before they open.
            setBackdropFullScreen();
            menus.page = OnlinePage;
            drawRecordBoardsPage(item);
            openDoors();
        }
    }
}

void sendRecordReplays() {
    // Kept because watching a replay from a board sets menus.page to OnlinePage; it is put back
    // after openBoard.
    const uint8_t page = menus.page;
    closeDoors(page);
    SendPage p;
    prepareSends(p);
    if (const char* gate = onlineGateLine()) {
        p.line = gate;
        // With a gate in the way no row stays waiting, so the sendNext below finds nothing to
        // start.
        for (SendRow& r : p.rows)
            if (r.state == SendWaiting) {
                r.state = SendNotSent;
                r.line = "not sent";
            }
    }
    // Started before the first drawing, so the page opens with a row already marked as sending.
    sendNext(p);
    drawSendPage(p);
    openDoors();
    PageReader reader;
    // A flag instead of a return, so that back and quit both reach the cleanup after the loop.
    for (bool leaving = false; !leaving;) {
        // The only place that moves the queue on. While a board is open from here this loop stands
        // still, and the next replay starts after the return.
        if (p.sending >= 0 && callOver(p.call)) sendNext(p);
        drawSendPage(p);
        presentFrame();
        pageFrame(reader, "send records", ChoiceButtons | buttonBit(BtnUp) | buttonBit(BtnDown));
        PagePress press;
        while (!leaving && nextPress(reader, &press)) {
            if (press.act == PageBack || press.act == PageQuit) leaving = true;
            if (press.act == PageUp || press.act == PageDown) p.row = (p.row + (press.act == PageUp ? -1 : 1) + 8) % 8;
            if (press.act == PageChoose) {
                openBoard(recordRows[p.row].board);
                menus.page = page;
                drawSendPage(p);
                openDoors();
            }
        }
    }
    // What is still on its way is left to the server; it is not sent twice.
    callDrop(p.call);
    closeDoors(page);
}

