/*
 * Runs the online pages: the day's shared game, the boards, and the sending of record replays.
 * Each page is a loop that takes a finished server answer, draws, presents and reads the buttons
 * once a frame, so a slow server never blocks it. The loops fill dailyView and boardView, and the
 * draw functions only read them. A ranked daily game is written to a file before it is sent, and
 * that file goes only when the server has given a final answer; until then resendPendingDaily or
 * openDailyPage sends it again. Pages swap their contents behind closed doors, so a function that
 * returns with them closed leaves the drawing and opening to its caller.
 */
#include "modes/onlinedaily.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <nlohmann/json.hpp>
#include <sys/stat.h>

#include "app/assets.h"
#include "app/controls.h"
#include "app/online.h"
#include "app/replayfile.h"
#include "app/savefile.h"
#include "core/rules.h"
#include "engine/gamestate.h"
#include "modes/challenges.h"
#include "modes/modes.h"
#include "modes/watch.h"
#include "platform/paths.h"
#include "platform/platform.h"
#include "ui/draw.h"
#include "ui/pages.h"

using json = nlohmann::json;

// Set afresh by openDailyPage; the answers to the day, board and submission calls fill it in piece
// by piece.
DailyView dailyView;
BoardView boardView;

namespace {

// ---- Words ----

std::string ordinal(int64_t n) {
    const char* suffix = "th";
    // 11, 12 and 13 keep "th" in every hundred: 112 gives 112th, while 21 gives 21st and 102 gives
    // 102nd.
    if (n % 100 < 11 || n % 100 > 13) {
        if (n % 10 == 1) suffix = "st";
        if (n % 10 == 2) suffix = "nd";
        if (n % 10 == 3) suffix = "rd";
    }
    return std::to_string(n) + suffix;
}

// Checks the shape and the ranges only, so 2026-02-31 passes. The digits are tested before
// std::stoi, which would throw on other text, and the month range keeps longDate inside its table.
bool validDate(const std::string& d) {
    if (d.size() != 10 || d[4] != '-' || d[7] != '-') return false;
    for (int i : {0, 1, 2, 3, 5, 6, 8, 9})
        if (d[i] < '0' || d[i] > '9') return false;
    int month = std::stoi(d.substr(5, 2)), day = std::stoi(d.substr(8, 2));
    return month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

// "2026-12-17" as "17 December 2026".
std::string longDate(const std::string& d) {
    static const char* const months[12] = {"January", "February", "March",     "April",   "May",      "June",
                                           "July",    "August",   "September", "October", "November", "December"};
    // A date that cannot be read is shown as it came.
    if (!validDate(d)) return d;
    return std::to_string(std::stoi(d.substr(8, 2))) + " " + months[std::stoi(d.substr(5, 2)) - 1] + " " +
           d.substr(0, 4);
}

std::string valueText(int64_t value, bool seconds) {
    if (!seconds) return std::to_string(value);
    char text[24];
    // 125 seconds become 2:05.
    std::snprintf(text, sizeof text, "%lld:%02lld", (long long)(value / 60), (long long)(value % 60));
    return text;
}

const char* const AskingLine = "Asking the server...";
const char* const NoNameLine = "Choose a name on the Online page first";

// ---- JSON, never trusted ----

bool intField(const json& j, const char* key, int64_t* out) {
    // The object test comes first, so a discarded parse, an array or a plain value fails here
    // instead of throwing. *out is left alone on failure, and a number such as 3.0 does not count
    // as an integer.
    if (!j.is_object() || !j.contains(key) || !j[key].is_number_integer()) return false;
    *out = j[key].get<int64_t>();
    return true;
}

bool stringField(const json& j, const char* key, std::string* out) {
    if (!j.is_object() || !j.contains(key) || !j[key].is_string()) return false;
    *out = j[key].get<std::string>();
    return true;
}

// A board's entries (value under valueKey) and, when there, the player's own
// line; false when the answer is not a board.
bool readBoard(const std::string& body, const char* valueKey, std::vector<BoardEntry>* entries, bool* ranked,
               int64_t* rank, int64_t* of, int64_t* value) {
    // With false as the last argument a bad body gives a discarded value rather than an exception.
    json j = json::parse(body, nullptr, false);
    if (j.is_discarded() || !j.is_object() || !j.contains("entries") || !j["entries"].is_array()) return false;
    entries->clear();
    for (const json& e : j["entries"]) {
        BoardEntry entry;
        // One malformed entry fails the whole board.
        if (!stringField(e, "name", &entry.name) || !intField(e, valueKey, &entry.value) ||
            !intField(e, "replay", &entry.replay))
            return false;
        // Entries past the tenth are still checked but not kept.
        if (entries->size() < 10) entries->push_back(entry);
    }
    *ranked = false;
    // rank, of and value are written only when the answer has this part, so callers set them to 0
    // beforehand.
    if (j.contains("you")) {
        const json& you = j["you"];
        if (!intField(you, "rank", rank) || !intField(you, "of", of) || !intField(you, "score", value)) return false;
        *ranked = true;
    }
    return true;
}

// ---- The day's kept game ----

bool readBytes(const std::string& path, std::string* bytes) {
    FILE* f = openRegularFile(path.c_str());
    if (!f) return false;
    bytes->clear();
    char buffer[8192];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
        bytes->append(buffer, n);
        // Stops once the limit is passed, so an oversized file costs at most one buffer more than
        // the limit; the size test below then fails it.
        if (bytes->size() > ReplayMaxFileSize) break;
    }
    bool ok = !std::ferror(f) && bytes->size() <= ReplayMaxFileSize;
    std::fclose(f);
    return ok;
}

// An empty path, a missing file and anything that is not a regular file all count as no kept game.
bool pendingExists() {
    std::string path = pendingDailyPath();
    struct stat st;
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The UTC day the kept game began, "" when there is none.
std::string pendingDay() {
    Replay replay;
    char why[200];
    if (!pendingExists() || !readReplayFile(pendingDailyPath().c_str(), &replay, why, sizeof why)) return "";
    time_t t = (time_t)replay.header.date;
    tm u;
    // UTC and the same year-month-day form as the server's date, because dailyAnswer compares the
    // two as text.
    if (!gmtime_r(&t, &u)) return "";
    char day[40];
    std::snprintf(day, sizeof day, "%04d-%02d-%02d", u.tm_year + 1900, u.tm_mon + 1, u.tm_mday);
    return day;
}

// Kept before it is sent: a game whose answer never came goes again.
void keepPending(const Replay& replay) {
    std::string path = pendingDailyPath();
    int error = 0;
    if (path.empty() || !platform::prepareSaveFolder()) return;
    // A failed write loses only the chance to send again: playDaily still sends the game from
    // memory.
    if (!writeReplayFile(path.c_str(), replay, &error)) {
        std::fprintf(stderr, "troka: cannot keep the day's game in %s: %s\n", path.c_str(), std::strerror(error));
        return;
    }
    syncFolder(platform::locations.saveDir);
}

void dropPending() {
    std::string path = pendingDailyPath();
    if (path.empty()) return;
    std::remove(path.c_str());
    syncFolder(platform::locations.saveDir);
}

// The server has answered for good: a replay it took or refused is not sent
// again. No answer, a busy server or a limit reached: it is.
bool answeredForGood(const OnlineCall& call) {
    // 200 and 400 settle the matter and the file goes; 408, 429, 503 or no status at all leave it
    // for another try.
    int s = call.httpStatus;
    return (s >= 200 && s < 300) || (s >= 400 && s < 500 && s != 408 && s != 429);
}

// The answer to a daily submission in one line; a ranked one fills in the
// player's line of the day.
std::string submitLine(OnlineCall& call, bool* bad) {
    *bad = true;
    // bad starts as true and is cleared only on the two answers that were understood, ranked and
    // not ranked.
    if (call.status != CallOk) return call.line;
    json j = json::parse(call.body, nullptr, false);
    if (j.is_discarded() || !j.is_object() || !j.contains("ranked") || !j["ranked"].is_boolean()) {
        callNotUnderstood(call, "the daily submission");
        return call.line;
    }
    // An unranked game is a proper answer, so its line is not marked as an error.
    if (!j["ranked"].get<bool>()) {
        std::string why;
        *bad = false;
        return stringField(j, "reason", &why) ? "not ranked: " + why : "not ranked";
    }
    int64_t rank, of, score;
    if (!intField(j, "rank", &rank) || !intField(j, "of", &of) || !intField(j, "score", &score)) {
        callNotUnderstood(call, "the daily submission");
        return call.line;
    }
    // Reached only once all three numbers are read, so a half-understood answer leaves the
    // player's line as it was.
    dailyView.ranked = dailyView.played = true;
    dailyView.rank = rank;
    dailyView.of = of;
    dailyView.score = score;
    *bad = false;
    return "ranked " + ordinal(rank) + " of " + std::to_string(of);
}

// Kept outside any page, because a resend begun on the loading screen may be answered only on the
// Daily page.
struct Resend {
    OnlineCall call;
    bool inFlight = false;
    std::string line;  // its answer, for the Daily page
    bool bad = false;
};
Resend resend;

void startResend() {
    std::string bytes;
    // One resend at a time, and none without a kept file, a server and a signed-in player.
    if (resend.inFlight || !pendingExists() || online.server.empty() || !onlineSignedIn()) return;
    // The file's bytes go as they lie, without being decoded first.
    if (!readBytes(pendingDailyPath(), &bytes)) return;
    callStart(resend.call, "POST", "/api/daily/submit", bytes, "application/octet-stream", true);
    resend.inFlight = true;
}

// True once the resent game's answer is in (or it failed).
bool pollResend() {
    // False both while the answer is awaited and when nothing was sent.
    if (!resend.inFlight || !callOver(resend.call)) return false;
    resend.inFlight = false;
    std::string line = submitLine(resend.call, &resend.bad);
    if (answeredForGood(resend.call)) dropPending();
    // Stays here until openDailyPage has shown it.
    resend.line = "Your kept game: " + line;
    std::fprintf(stderr, "troka: the day's kept game: %s\n", line.c_str());
    callDrop(resend.call);
    return true;
}

// ---- Drawing ----

void drawItem(SDL_Surface* s, const char* label, int y, bool current) {
    // A temporary item, so these pages get the same lettering and highlight as the menus.
    MenuItem item;
    item.label = label;
    item.width = textWidthLarge(label);
    item.x = centredX(item.width);
    item.y = y;
    if (current) drawItemHighlight(s, item);
    drawMenuItem(s, item);
}

// The hint, or what the page is waiting for, or its last answer.
void drawFooter(SDL_Surface* s, const char* hint, bool asking, const std::string& line, bool bad) {
    // The hint always shows; below it the waiting line wins over the last answer, which is reddish
    // when bad and white otherwise.
    drawTextCentredMedium(s, hint, 198, 200, 200, 200);
    if (asking)
        drawTextCentredMedium(s, AskingLine, 218, 255, 255, 0);
    else if (!line.empty())
        drawTextCentredMedium(s, line.c_str(), 218, 255, bad ? 96 : 255, bad ? 96 : 255);
}

const char* const DailyItems[2] = {"Play", "Board"};
constexpr int DailyItemY = 112;

// ---- Reading the buttons ----

// One frame's presses for a page: up/down moves (held ones repeat), the rest
// go to press. False once the quit event came.
template <typename Press, typename Move>
bool pageInput(const char* name, HeldDirections& held, Press press, Move move) {
    // Sets which buttons this screen listens to on each frame, so the right set is back after a
    // nested page or game.
    platform::screenInput = {name, ChoiceButtons | buttonBit(BtnUp) | buttonBit(BtnDown), true};
    SDL_Event e;
    while (platform::pollEvent(&e)) {
        if (e.type == SDL_QUIT) return false;
        if (e.type == SDL_JOYBUTTONDOWN) {
            int b = e.jbutton.button;
            // A direction moves once at its press and is noted as held; the repeats come from
            // repeatDue below.
            if (holdForPress(held, b)) {
                if (b == BtnUp) move(-1);
                if (b == BtnDown) move(1);
            } else if (b == BtnL || b == BtnR) {
                playRandomTrack();
            } else if (!press(b)) {
                // press answering false stops the reading, so later events stay queued for the
                // next reader. The result is still true: only the quit event gives false, and
                // callers note leaving in a flag of their own.
                return true;
            }
        } else if (e.type == SDL_JOYBUTTONUP) {
            releaseHeld(held, e.jbutton.button);
        }
    }
    if (repeatDue(held)) {
        if (held.up) move(-1);
        if (held.down) move(1);
    }
    return true;
}

bool isChoose(int b) { return b == BtnA || b == BtnClick; }
bool isBack(int b) { return b == BtnB || b == BtnStart || b == BtnX || b == BtnY; }

// ---- A board ----

// A board's entry on the screen, fetched from the server; the line says why not.
void watchEntry(const BoardEntry& entry) {
    OnlineCall call;
    callStart(call, "GET", "/api/replays/" + std::to_string(entry.replay));
    boardView.asking = true;
    // This loop runs inside the board page's own, with separate held directions, and keeps the
    // board drawn while the replay is fetched.
    HeldDirections held;
    bool leave = false;
    while (!callOver(call)) {
        drawBoardPage();
        presentFrame();
        // The press function stores whether it was a back button in leave and returns the
        // opposite, so back ends both the reading and the wait.
        if (!pageInput("online board", held, [&](int b) { return !(leave = isBack(b)); }, [](int) {}) || leave) {
            callDrop(call);
            boardView.asking = false;
            return;
        }
    }
    boardView.asking = false;
    if (call.status != CallOk) {
        boardView.line = call.line;
        boardView.lineBad = true;
        return;
    }
    Replay replay;
    char why[200];
    // The body is raw replay bytes, not JSON; when they do not decode, the reason goes to the foot
    // of the board.
    if (!decodeReplay(reinterpret_cast<const uint8_t*>(call.body.data()), call.body.size(), &replay, why,
                      sizeof why)) {
        boardView.line = std::string("Cannot watch it: ") + why;
        boardView.lineBad = true;
        return;
    }
    boardView.line.clear();
    closeDoors(OnlinePage);
    watchReplay(replay, gameForReplay(replay.header));
    // The replay had the screen to itself, so backdrop, page and drawing are all put back before
    // the doors open.
    setBackdropFullScreen();
    menus.page = OnlinePage;
    drawBoardPage();
    openDoors();
}

// A board's page: its first ten and the player, each entry watchable. Returns
// with the doors closed.
void runBoardPage(const std::string& title, const std::string& path, const std::string& board, bool seconds) {
    closeDoors(OnlinePage);
    // An empty board name means the daily board. It decides the value's key in the answer and how
    // the player's own line is found.
    boardView = BoardView{};
    boardView.title = title;
    boardView.board = board;
    boardView.seconds = seconds;
    OnlineCall call;
    // The last argument is true only for the daily board of a signed-in player; on a record board
    // the player's line is looked up by name below.
    callStart(call, "GET", path, "", "application/json", board.empty() && onlineSignedIn());
    boardView.asking = true;
    drawBoardPage();
    openDoors();

    HeldDirections held;
    bool leaving = false;
    for (;;) {
        if (boardView.asking && callOver(call)) {
            // Cleared at once, so the answer is taken exactly one time.
            boardView.asking = false;
            bool ranked = false;
            int64_t rank = 0, of = 0, value = 0;
            if (call.status == CallOk &&
                !readBoard(call.body, board.empty() ? "score" : "value", &boardView.entries, &ranked, &rank, &of,
                           &value))
                callNotUnderstood(call, "the board");
            // Tested again because callNotUnderstood may just have turned a good status into a
            // failed one.
            if (call.status != CallOk) {
                boardView.line = call.line;
                boardView.lineBad = true;
            }
            // A record board names nobody: the player's own line is theirs by name.
            for (size_t i = 0; !ranked && board.size() && i < boardView.entries.size(); ++i)
                if (onlineSignedIn() && boardView.entries[i].name == online.config.name) {
                    ranked = true;
                    // Ranks count from 1, so the entry at index 0 is first. Once ranked is set the
                    // loop ends, and of stays 0 because nobody gave a total.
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
        int count = (int)boardView.entries.size();
        bool alive = pageInput(
            "online board", held,
            [&](int b) {
                if (isBack(b)) {
                    leaving = true;
                    return false;
                }
                // row is 0 on an empty board, so the test against count keeps it from reading an
                // entry that is not there.
                if (isChoose(b) && !boardView.asking && boardView.row < count) {
                    watchEntry(boardView.entries[(size_t)boardView.row]);
                    // Releases during the replay went to other loops; a direction still marked as
                    // held would go on repeating.
                    held = HeldDirections{};
                }
                return true;
            },
            [&](int step) {
                // Adding count keeps the sum from going negative: up from row 0 of 7 gives row 6.
                // With no entries the remainder would divide by zero, so nothing moves.
                if (count > 0) boardView.row = (boardView.row + step + count) % count;
            });
        if (!alive) {
            callDrop(call);
            return;
        }
        if (leaving) break;
    }
    callDrop(call);
    closeDoors(OnlinePage);
}

// ---- The daily ----

enum DailyAsk { AskNothing, AskDay, AskBoard, AskStart, AskSubmit };

// One call at a time; asking says which question it carries, and so how dailyAnswer has to read
// the body.
struct DailyPage {
    OnlineCall call;
    DailyAsk asking = AskNothing;
};

void askDay(DailyPage& p) {
    callStart(p.call, "GET", "/api/daily");
    p.asking = AskDay;
}

void askBoard(DailyPage& p) {
    // dailyAnswer stores a date only after validDate, so nothing but digits and dashes goes into
    // the address.
    callStart(p.call, "GET", "/api/daily/board?date=" + dailyView.date, "", "application/json", onlineSignedIn());
    p.asking = AskBoard;
}

void say(const std::string& line, bool bad) {
    dailyView.line = line;
    dailyView.lineBad = bad;
}

// Behind the doors after the results: the Daily page, where the answer comes.
void dailyEndScreen() {
    // playGame opens the doors right after calling this, so it only draws.
    menus.page = OnlinePage;
    setBackdropFullScreen();
    drawDailyPage();
}

// The day's game on the board everybody shares; a ranked one is kept and sent.
void playDaily(DailyPage& p, uint64_t seed, bool ranked) {
    GameSetup setup = menuSetup(FixedTimer);
    setup.fixedSeed = true;
    setup.seed = seed;
    // A copy, since the menu's own row is shared and must keep its end screen.
    GameDef def = *menuGame(FixedTimer);
    def.endScreen = dailyEndScreen;
    // Set before the game starts, so one left halfway counts as played too.
    dailyView.played = true;
    say("", false);
    // Taken before the game, to tell its recording from an older file left in the same place.
    const int32_t began = platform::wallSeconds();
    bool ended = runGame(setup, def);
    setBackdropFullScreen();
    menus.page = OnlinePage;
    if (!ranked) {
        say("practice", false);
    } else {
        // The recorder keeps every game it ends, one left from the pause page too.
        Replay replay;
        char why[200];
        bool kept = readReplayFile(lastReplayPath().c_str(), &replay, why, sizeof why);
        const ReplayHeader& h = replay.header;
        // The last replay has to be this very game: same seed, Fixed Timer, one player, no
        // challenge, and begun no earlier than this call. Anything else, such as an earlier
        // practice game, is not sent.
        if (!kept || h.seed != seed || h.mode != FixedTimer || h.level != 0 || h.players != 1 || h.date < began) {
            say("The game was not kept: nothing was sent", true);
        } else {
            // Written to disk before the call starts, so a game cut off while sending can still go
            // later.
            keepPending(replay);
            std::vector<uint8_t> bytes = encodeReplay(replay);
            // The call is free to use here: dailyAnswer moved the start's answer out of it before
            // calling playDaily.
            callStart(p.call, "POST", "/api/daily/submit", std::string(bytes.begin(), bytes.end()),
                      "application/octet-stream", true);
            p.asking = AskSubmit;
            // Set by hand because the page may be drawn below before the loop works it out again.
            dailyView.asking = true;
        }
    }
    // A finished game has already shown the Daily page through dailyEndScreen.
    if (!ended) {
        // Left from the pause page: the main page is up.
        closeDoors(OnlinePage);
        drawDailyPage();
        openDoors();
    }
}

// Moves the page from one question to the next: the day leads to its board, and a start leads to
// the game, its submission and the board again. Whatever fails leaves a line on the page and asks
// nothing more.
void dailyAnswer(DailyPage& p) {
    DailyAsk asked = p.asking;
    p.asking = AskNothing;
    // The answer is taken out: the next question may go in its place.
    OnlineCall call = p.call;
    p.call = OnlineCall{};
    // Handled before the status test below, because a failed submission must also settle whether
    // the kept file stays.
    if (asked == AskSubmit) {
        bool bad;
        std::string line = submitLine(call, &bad);
        if (answeredForGood(call)) dropPending();
        say(line, bad);
        // Asked again so the rank is fresh. A board that arrives well sets no line, so the
        // submission's answer stays in view.
        if (!dailyView.date.empty()) askBoard(p);
        return;
    }
    if (call.status != CallOk) {
        say(call.line, true);
        return;
    }
    // May be a discarded value; the field readers refuse it, so it needs no test of its own.
    json j = json::parse(call.body, nullptr, false);
    if (asked == AskDay) {
        std::string date;
        int64_t rules = 0;
        if (!stringField(j, "date", &date) || !validDate(date) || !intField(j, "rulesVersion", &rules)) {
            callNotUnderstood(call, "the day");
            say(call.line, true);
        } else if (rules != RulesVersion) {
            // The date is kept even so, which lets the page show the day and open its board.
            dailyView.date = date;
            say("The server plays other rules than this game", true);
        } else {
            dailyView.date = date;
            askBoard(p);
        }
    } else if (asked == AskBoard) {
        std::vector<BoardEntry> entries;
        bool ranked = false;
        int64_t rank = 0, of = 0, score = 0;
        if (!readBoard(call.body, "score", &entries, &ranked, &rank, &of, &score)) {
            callNotUnderstood(call, "the board");
            say(call.line, true);
        } else {
            dailyView.ranked = ranked;
            // A kept game not yet taken is a game played too.
            dailyView.played = dailyView.played || ranked || pendingDay() == dailyView.date;
            dailyView.rank = rank;
            dailyView.of = of;
            dailyView.score = score;
        }
    } else if (asked == AskStart) {
        std::string date;
        // stringField goes first because it fails unless the answer is an object, which the
        // look-ups after it need.
        bool fine = stringField(j, "date", &date) && validDate(date) && j.contains("seed") &&
                    j["seed"].is_number_unsigned() && j.contains("ranked") && j["ranked"].is_boolean();
        if (!fine) {
            callNotUnderstood(call, "the day's start");
            say(call.line, true);
        } else {
            dailyView.date = date;
            // Read as unsigned, since the int64_t of intField could not hold the upper half of the
            // range.
            uint64_t seed = j["seed"].get<uint64_t>();
            bool ranked = j["ranked"].get<bool>();
            // The whole game runs inside this call, and a ranked one may return with its
            // submission already on its way.
            playDaily(p, seed, ranked);
            return;
        }
    }
}

void choose(DailyPage& p) {
    // A press while an answer is awaited is ignored; it would otherwise start a new call over the
    // one in p.call.
    if (dailyView.asking) return;
    if (dailyView.item == 1) {
        if (dailyView.date.empty()) {
            // An earlier line stays, as it may say why no day came.
            if (dailyView.line.empty()) say("The server has not said which day it is", true);
            return;
        }
        runBoardPage("Daily Board", "/api/daily/board?date=" + dailyView.date, "", false);
        // runBoardPage comes back with the doors closed, so the page is drawn before they open.
        drawDailyPage();
        openDoors();
        return;
    }
    if (!onlineSignedIn()) {
        say(online.server.empty() ? NoServerLine : NoNameLine, true);
        return;
    }
    // Only asks; the game begins in dailyAnswer when the seed arrives.
    callStart(p.call, "POST", "/api/daily/start", "", "application/json", true);
    p.asking = AskStart;
}

// ---- Record boards ----

struct RecordBoard {
    // Part of the server's path and compared with the names in its answers, so it has to stay as
    // the server spells it.
    const char* name;
    const char* title;
    const char* shortTitle;
    bool seconds;
};
// recordRows and the Record Boards page refer to these by position, so a new order here has to be
// followed there.
const RecordBoard recordBoards[5] = {
    {"high-score", "High Score", "High Score", false},
    {"no-miss", "No-Miss", "No-Miss", false},
    {"fixed-timer", "Fixed Timer", "Fixed Timer", false},
    {"relative-timer", "Relative Timer", "Rel.Timer", false},
    {"relative-timer-time", "Longest Relative Timer", "Rel.Timer time", true},
};
// One past the last board, which makes SendItem + 1 the number of items on the page.
constexpr int SendItem = 5;
const char* const SendLabel = "Send My Records";
constexpr int RecordItemY = 34;

// b has to be a board's index, 0 to 4; the caller handles SendItem itself.
void openBoard(int b) {
    const RecordBoard& r = recordBoards[b];
    runBoardPage(r.title, std::string("/api/records/") + r.name, r.name, r.seconds);
}

const char* boardShortTitle(const std::string& name) {
    for (const RecordBoard& r : recordBoards)
        if (name == r.name) return r.shortTitle;
    // Null for a board this game does not know, which recordsLine then leaves out.
    return nullptr;
}

// The eight records of the High Scores, in its order, and the board each is
// best seen on (the shot records' games go to the high-score board).
struct RecordRow {
    const char* label;
    int board;
};
// Row i also names the file recordReplayPath(i), so the order must match the one those paths use.
const RecordRow recordRows[8] = {
    {"High Score", 0},     {"Best Shot", 0},  {"Longest Rel.Timer", 4}, {"No-Miss", 1},
    {"Most Sets", 0},      {"Most Bloks", 0}, {"Rel.Timer", 3},         {"Fixed Timer", 2},
};

// A row goes from waiting to sending, then to done or refused. Skipped rows had nothing to send,
// and not-sent ones were given up when there was no sign-in or no answer.
enum SendState { SendWaiting, SendSending, SendDone, SendSkipped, SendRefused, SendNotSent };
struct SendRow {
    SendState state = SendWaiting;
    std::string bytes;
    std::string line;
};

struct SendPage {
    SendRow rows[8];
    int row = 0;
    // The row whose replay is on its way, -1 for none.
    int sending = -1;
    OnlineCall call;
    std::string line;
};

// Why the boards take no record from this game; null when they do.
const char* noBoardFor(const ReplayHeader& h) {
    // The first reason that fits is the one shown, so a Multi-Player game with hints is reported
    // as Multi-Player.
    if (h.players != 1) return "a Multi-Player game: no board";
    if (h.level != 0) return "a challenge: no board";
    if (h.hintsUsed > 0) return "hints were used: no board";
    if (h.mode != FreePlay && h.mode != NoMiss && h.mode != FixedTimer && h.mode != RelativeTimer)
        return "no board for this game";
    return nullptr;
}

void prepareSends(SendPage& p) {
    for (int i = 0; i < 8; ++i) {
        SendRow& row = p.rows[i];
        Replay replay;
        char why[200];
        if (!readReplayFile(recordReplayPath(i).c_str(), &replay, why, sizeof why)) {
            row.state = SendSkipped;
            row.line = "no game kept";
            continue;
        }
        if (const char* no = noBoardFor(replay.header)) {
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

std::string recordsLine(OnlineCall& call) {
    json j = json::parse(call.body, nullptr, false);
    if (j.is_discarded() || !j.is_object() || !j.contains("boards") || !j["boards"].is_array()) {
        callNotUnderstood(call, "the records submission");
        return call.line;
    }
    std::string best;
    for (const json& b : j["boards"]) {
        std::string name;
        if (!stringField(b, "board", &name) || !b.contains("best") || !b["best"].is_boolean()) {
            // One entry that cannot be read makes the whole answer count as not understood.
            callNotUnderstood(call, "the records submission");
            return call.line;
        }
        const char* title = boardShortTitle(name);
        // Names are joined with commas, as in "best on High Score, No-Miss".
        if (b["best"].get<bool>() && title) best += (best.empty() ? "" : ", ") + std::string(title);
    }
    return best.empty() ? "sent, not beyond your best" : "best on " + best;
}

// Settles the row on its way, if any, and starts the next waiting one, so one replay is sent at a
// time. The first call finds sending at -1 and only starts.
void sendNext(SendPage& p) {
    if (p.sending >= 0) {
        SendRow& row = p.rows[p.sending];
        if (p.call.status == CallOk) {
            row.line = recordsLine(p.call);
            // Looked at again, because recordsLine may have found the body unreadable and marked
            // the call.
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
            callStart(p.call, "POST", "/api/records/submit", p.rows[i].bytes, "application/octet-stream", true);
            return;
        }
}

void drawSendPage(const SendPage& p) {
    SDL_Surface* s = assets.screen;
    if (!s) return;
    clearScreen();
    drawBackdrop();
    drawPageTitle(s, "Send Records");
    for (int i = 0; i < 8; ++i) {
        int y = 34 + 19 * i;
        if (i == p.row) blendBox(s, 8, (Sint16)(y + 1), 311, (Sint16)(y + 18), SDL_MapRGB(s->format, 0, 0, 160), 150);
        drawTextMedium(s, recordRows[i].label, 14, y, 255, 255, 255);
        const SendRow& r = p.rows[i];
        bool bad = r.state == SendRefused || r.state == SendNotSent;
        // With the red and blue below: done rows are yellow, failed ones reddish, the others grey.
        Uint8 g = r.state == SendDone ? 255 : bad ? 96 : 200;
        drawTextSmall(s, r.line.c_str(), 140, y + 2, bad ? 255 : r.state == SendDone ? 255 : 200, g,
                      r.state == SendDone ? 0 : bad ? 96 : 200);
    }
    drawFooter(s, "; the board   < back", false, p.line, true);
}

}  // namespace

std::string pendingDailyPath() {
    // Empty when there is nowhere to save; the functions that use the path test for that.
    if (!platform::locations.savePath[0] || !platform::locations.saveDir[0]) return std::string();
    return std::string(platform::locations.saveDir) + "/daily.replay";
}

void drawDailyPage() {
    SDL_Surface* s = assets.screen;
    if (!s) return;
    clearScreen();
    drawBackdrop();
    drawPageTitle(s, "Daily");
    const DailyView& v = dailyView;
    // Until the server has named the day, only the two items and the footer are drawn.
    if (!v.date.empty()) {
        drawTextCentredMedium(s, longDate(v.date).c_str(), 38, 255, 255, 255);
        drawTextCentredMedium(s, v.played ? "You have played today" : "You have not played today", 60, 200, 200,
                              200);
        std::string rank = v.ranked ? "Your score " + std::to_string(v.score) + ", " + ordinal(v.rank) + " of " +
                                          std::to_string(v.of)
                                    : std::string("No ranked score yet");
        drawTextCentredMedium(s, rank.c_str(), 82, 255, 255, v.ranked ? 0 : 255);
    }
    for (int i = 0; i < 2; ++i) drawItem(s, DailyItems[i], DailyItemY + 24 * i, i == v.item);
    drawFooter(s, "; choose   < back", v.asking, v.line, v.lineBad);
}

void drawBoardPage() {
    SDL_Surface* s = assets.screen;
    if (!s) return;
    clearScreen();
    drawBackdrop();
    const BoardView& v = boardView;
    drawPageTitle(s, v.title.c_str());
    bool mine = false;
    for (size_t i = 0; i < v.entries.size() && i < 10; ++i) {
        int y = 30 + 16 * (int)i;
        const BoardEntry& e = v.entries[i];
        if ((int)i == v.row) blendBox(s, 8, (Sint16)(y + 1), 311, (Sint16)(y + 16), SDL_MapRGB(s->format, 0, 0, 160), 150);
        // The player's own entry is drawn in yellow by taking the blue out.
        bool me = v.ranked && v.rank == (int64_t)i + 1;
        mine = mine || me;
        Uint8 b = me ? 0 : 255;
        drawTextMedium(s, (std::to_string(i + 1) + ".").c_str(), 14, y, 255, 255, b);
        drawTextMedium(s, e.name.c_str(), 46, y, 255, 255, b);
        std::string value = valueText(e.value, v.seconds);
        SDL_Surface* t = renderTextMedium(value.c_str(), 255, 255, b);
        if (t) {
            // Placed by its width so that the values line up at their right edge, x = 304.
            blitWhole(t, s, 304 - t->w, y + 2);
            SDL_FreeSurface(t);
        }
    }
    // Shown only once an answer has come and was good, so a board still loading or failed is not
    // called empty.
    if (v.entries.empty() && !v.asking && !v.lineBad) drawTextCentredMedium(s, "Nobody is on it yet", 100, 200, 200, 200);
    // The separate line appears only when the player is not among the entries drawn, as at 14th of
    // 60; a total of 0 leaves out the "of" part.
    if (v.ranked && !mine) {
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
        drawTextCentredMedium(s, v.entries.empty() ? "< back" : "; watch   < back", 218, 200, 200, 200);
}

void drawRecordBoardsPage(int item) {
    SDL_Surface* s = assets.screen;
    if (!s) return;
    clearScreen();
    drawBackdrop();
    drawPageTitle(s, "Record Boards");
    for (int i = 0; i < 5; ++i) drawItem(s, recordBoards[i].title, RecordItemY + 24 * i, i == item);
    drawItem(s, SendLabel, RecordItemY + 24 * SendItem, item == SendItem);
    drawFooter(s, "; choose   < back", false, "", false);
}

void openDailyPage() {
    closeDoors(OnlinePage);
    DailyPage p;
    dailyView = DailyView{};
    // The answer to a resend that ended before the page was opened; shown after the reset above,
    // which would have wiped it.
    if (!resend.line.empty()) {
        say(resend.line, resend.bad);
        resend.line.clear();
    }
    // A kept game the start could not send goes first: the page then shows its rank.
    startResend();
    // With a resend under way the day is asked only after its answer, in the loop, so the board
    // that follows can include that game.
    if (!resend.inFlight) askDay(p);
    dailyView.asking = true;
    drawDailyPage();
    openDoors();

    HeldDirections held;
    bool leaving = false;
    for (;;) {
        if (resend.inFlight) {
            if (pollResend()) {
                say(resend.line, resend.bad);
                resend.line.clear();
                askDay(p);
            }
        } else if (p.asking != AskNothing && callOver(p.call)) {
            dailyAnswer(p);
        }
        // Worked out anew each frame from both calls; choose relies on it to refuse presses while
        // one is open.
        dailyView.asking = resend.inFlight || p.asking != AskNothing;
        drawDailyPage();
        presentFrame();
        bool alive = pageInput(
            "daily page", held,
            [&](int b) {
                if (isBack(b)) {
                    leaving = true;
                    return false;
                }
                if (isChoose(b)) {
                    choose(p);
                    // Directions let go during a game or a board never reached us.
                    held = HeldDirections{};
                }
                return true;
            },
            [&](int step) { dailyView.item = (dailyView.item + step + 2) % 2; });
        if (!alive) {
            callDrop(p.call);
            return;
        }
        if (leaving) break;
    }
    // Only the page's own call is dropped. A resend still in flight goes on and is picked up at
    // the next opening.
    callDrop(p.call);
    showMenuPage(OnlinePage);
}

void openRecordBoards() {
    closeDoors(OnlinePage);
    int item = 0;
    drawRecordBoardsPage(item);
    openDoors();
    HeldDirections held;
    bool leaving = false;
    for (;;) {
        drawRecordBoardsPage(item);
        presentFrame();
        bool alive = pageInput(
            "record boards", held,
            [&](int b) {
                if (isBack(b)) {
                    leaving = true;
                    return false;
                }
                if (!isChoose(b)) return true;
                if (item == SendItem)
                    sendRecordReplays();
                else
                    openBoard(item);
                // Both the boards and the sending page return with the doors closed, so this page
                // is put back before they open.
                setBackdropFullScreen();
                menus.page = OnlinePage;
                drawRecordBoardsPage(item);
                openDoors();
                return true;
            },
            [&](int step) { item = (item + step + SendItem + 1) % (SendItem + 1); });
        if (!alive) return;
        if (leaving) break;
    }
    showMenuPage(OnlinePage);
}

void sendRecordReplays() {
    // Remembered because a board opened from here changes menus.page, and the doors at the end
    // need the page this was called from.
    const uint8_t page = menus.page;
    closeDoors(page);
    SendPage p;
    prepareSends(p);
    // Without a sign-in the page still opens and shows each row's state, but no row is left
    // waiting, so sendNext starts nothing.
    if (!onlineSignedIn()) {
        p.line = online.server.empty() ? NoServerLine : NoNameLine;
        for (SendRow& r : p.rows)
            if (r.state == SendWaiting) {
                r.state = SendNotSent;
                r.line = "not sent";
            }
    }
    sendNext(p);
    drawSendPage(p);
    openDoors();
    HeldDirections held;
    bool leaving = false;
    for (;;) {
        if (p.sending >= 0 && callOver(p.call)) sendNext(p);
        drawSendPage(p);
        presentFrame();
        bool alive = pageInput(
            "send records", held,
            [&](int b) {
                if (isBack(b)) {
                    leaving = true;
                    return false;
                }
                if (isChoose(b)) {
                    // The board uses a call of its own; a replay on its way goes on meanwhile, and
                    // its answer is taken after the return.
                    openBoard(recordRows[p.row].board);
                    menus.page = page;
                    drawSendPage(p);
                    openDoors();
                }
                return true;
            },
            [&](int step) { p.row = (p.row + step + 8) % 8; });
        if (!alive) break;
        if (leaving) break;
    }
    // What is still on its way is left to the server; it is not sent twice.
    callDrop(p.call);
    // Returns with the doors closed, so the caller draws its own page and opens them.
    closeDoors(page);
}

void resendPendingDaily() {
    // Dropped before the struct is replaced, so a call still open is not simply overwritten.
    callDrop(resend.call);
    resend = Resend{};
    if (!pendingExists()) return;
    startResend();
    // The loading screen is up: its answer usually comes within a few
    // frames; one that does not is left to the Daily page.
    for (int i = 0; i < 90 && resend.inFlight; ++i) {
        // At most 90 frames, about three seconds at 30 a second, so a silent server cannot hold up
        // the start for longer.
        platform::frameWait();
        pollResend();
    }
}
