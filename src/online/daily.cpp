#include "online/daily.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <sys/stat.h>

#include "app/assets.h"
#include "app/replayfile.h"
#include "app/savefile.h"
#include "core/rules.h"
#include "engine/gamestate.h"
#include "modes/modes.h"
#include "modes/review.h"
#include "online/answers.h"
#include "online/state.h"
#include "platform/paths.h"
#include "platform/platform.h"
#include "protocol/boards.h"
#include "protocol/witness.h"
#include "ui/draw.h"
#include "ui/pagekit.h"
#include "ui/pages.h"

DailyView dailyView;
const char* const AskingLine = "Asking the server...";

namespace {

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
    if (!validDate(d)) return d;
    return std::to_string(std::stoi(d.substr(8, 2))) + " " + months[std::stoi(d.substr(5, 2)) - 1] + " " +
           d.substr(0, 4);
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
        if (bytes->size() > ReplayMaxFileSize) break;
    }
    bool ok = !std::ferror(f) && bytes->size() <= ReplayMaxFileSize;
    std::fclose(f);
    return ok;
}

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
    int s = call.httpStatus;
    return (s >= 200 && s < 300) || (s >= 400 && s < 500 && s != 408 && s != 429);
}

// The answer to a daily submission in one line; a ranked one fills in the
// player's line of the day.
std::string submitLine(OnlineCall& call, bool* bad) {
    *bad = true;
    if (call.status != CallOk) return call.line;
    DailySubmitAnswer a;
    if (!readDailySubmit(call.body, &a)) {
        callNotUnderstood(call, "the daily submission");
        return call.line;
    }
    *bad = false;
    if (!a.ranked) return a.reason.empty() ? "not ranked" : "not ranked: " + a.reason;
    dailyView.ranked = dailyView.played = true;
    dailyView.rank = a.rank;
    dailyView.of = a.of;
    dailyView.score = a.score;
    return "ranked " + ordinal(a.rank) + " of " + std::to_string(a.of);
}

struct Resend {
    OnlineCall call;
    bool inFlight = false;
    std::string line;  // its answer, for the Daily page
    bool bad = false;
};
Resend resend;

void startResend() {
    std::string bytes;
    if (resend.inFlight || !pendingExists() || online.server.empty() || !onlineSignedIn()) return;
    if (!readBytes(pendingDailyPath(), &bytes)) return;
    callStart(resend.call, "POST", "/api/daily/submit", bytes, "application/octet-stream", true);
    resend.inFlight = true;
}

// True once the resent game's answer is in (or it failed).
bool pollResend() {
    if (!resend.inFlight || !callOver(resend.call)) return false;
    resend.inFlight = false;
    std::string line = submitLine(resend.call, &resend.bad);
    if (answeredForGood(resend.call)) dropPending();
    resend.line = "Your kept game: " + line;
    std::fprintf(stderr, "troka: the day's kept game: %s\n", line.c_str());
    callDrop(resend.call);
    return true;
}

// ---- The ranked attempt, seen live ----

// Each check point of the ranked game goes to the server as it is taken, one
// at a time and in order; one that does not get through goes again until the
// server's grace for it has passed. Nothing here waits: frames move it on.
struct Witness {
    std::vector<std::string> queue;  // points not yet taken; the first is the one sent
    OnlineCall call;
    bool inFlight = false;
    uint64_t tryAgainFrame = 0;
    int32_t firstTry = -1;        // wall seconds the first point of the queue first went
    size_t events = 0, ticks = 0;  // of the recording, sent so far
    int32_t points = 0;
    bool ended = false;  // the end is in the queue
    bool over = false;  // refused, or given up: nothing more goes
};
Witness witness;

// True once nothing is left to send.
bool pumpWitness() {
    Witness& w = witness;
    if (w.inFlight && callOver(w.call)) {
        w.inFlight = false;
        // Two copies of one point at once (a retry overtook a slow answer): the next try is told it is in.
        const bool refused = w.call.status != CallOk && answeredForGood(w.call) && w.call.httpStatus != 409;
        if (w.call.status == CallOk) {
            w.queue.erase(w.queue.begin());
            w.firstTry = -1;
            ++dailyView.pointsTaken;
            dailyView.endTaken = w.queue.empty() && w.ended;
        } else if (refused || platform::wallSeconds() - w.firstTry > WitnessGraceSeconds) {
            w.over = true;
            dailyView.witnessLine = w.call.line;
            std::fprintf(stderr, "troka: the daily's check point: %s\n", w.call.line.c_str());
        } else {
            w.tryAgainFrame = platform::frameCount + 30;
        }
        callDrop(w.call);
    }
    if (w.over) w.queue.clear();
    if (!w.inFlight && !w.queue.empty() && platform::frameCount >= w.tryAgainFrame) {
        if (w.firstTry < 0) w.firstTry = platform::wallSeconds();
        callStart(w.call, "POST", "/api/daily/progress", w.queue.front(), "application/json", true);
        w.inFlight = true;
    }
    return !w.inFlight && w.queue.empty();
}

void witnessHeard(const Replay& soFar, int32_t frame, RecordingMoment moment) {
    Witness& w = witness;
    if (moment != RecordingFrame && !w.over && !soFar.checks.empty()) {
        WitnessPoint p;
        p.point = ++w.points;
        p.frame = frame;
        p.end = moment == RecordingEnd;
        p.events.assign(soFar.events.begin() + (long)w.events, soFar.events.end());
        p.ticks.assign(soFar.ticks.begin() + (long)w.ticks, soFar.ticks.end());
        p.check = soFar.checks.back();
        w.events = soFar.events.size();
        w.ticks = soFar.ticks.size();
        w.queue.push_back(witnessPointBody(p));
        w.ended = p.end;
    }
    pumpWitness();
}

// ---- The page ----

const char* const DailyItems[2] = {"Play", "Board"};
constexpr int DailyItemY = 112;

enum DailyAsk { AskNothing, AskDay, AskBoard, AskStart, AskWitness, AskSubmit };

struct DailyPage {
    OnlineCall call;
    DailyAsk asking = AskNothing;
    std::string submission;  // the ranked game, sent after its points
};

void sendSubmission(DailyPage& p) {
    callStart(p.call, "POST", "/api/daily/submit", p.submission, "application/octet-stream", true);
    p.submission.clear();
    p.asking = AskSubmit;
}

void askDay(DailyPage& p) {
    callStart(p.call, "GET", "/api/daily");
    p.asking = AskDay;
}

void askBoard(DailyPage& p) {
    callStart(p.call, "GET", "/api/daily/board?date=" + dailyView.date, "", "application/json", onlineSignedIn());
    p.asking = AskBoard;
}

void setDailyLine(const std::string& line, bool bad) {
    dailyView.line = line;
    dailyView.lineBad = bad;
}

// Behind the doors after the results: the Daily page, where the answer comes.
void dailyEndScreen() {
    menus.page = OnlinePage;
    setBackdropFullScreen();
    drawDailyPage();
}

// The day's game on the board everybody shares; a ranked one is kept and sent.
void playDaily(DailyPage& p, uint64_t seed, bool ranked) {
    GameSetup setup = menuSetup(DailyMode);
    setup.fixedSeed = true;
    setup.seed = seed;
    GameDef def = *menuGame(DailyMode);
    def.endScreen = dailyEndScreen;
    // The ranked attempt is seen live, and played without hints.
    callDrop(witness.call);
    witness = Witness{};
    def.noHints = ranked;
    def.witness = ranked ? witnessHeard : nullptr;
    dailyView.played = true;
    dailyView.pointsTaken = 0;
    dailyView.endTaken = false;
    dailyView.witnessLine.clear();
    setDailyLine("", false);
    const int32_t began = platform::wallSeconds();
    // A ranked attempt's results offer no review: its game is not sent yet.
    reviewHeld = ranked;
    bool ended = runGame(setup, def);
    reviewHeld = false;
    setBackdropFullScreen();
    menus.page = OnlinePage;
    if (!ranked) {
        setDailyLine("practice", false);
    } else {
        // The recorder keeps every game it ends, one left from the pause page too.
        Replay replay;
        char why[200];
        bool kept = readReplayFile(lastReplayPath().c_str(), &replay, why, sizeof why);
        const ReplayHeader& h = replay.header;
        if (!kept || dailyRefusal(h, seed) != DailyGame || h.date < began) {
            setDailyLine("The game was not kept: nothing was sent", true);
            callDrop(witness.call);
            witness = Witness{};
        } else {
            keepPending(replay);
            std::vector<uint8_t> bytes = encodeReplay(replay);
            p.submission.assign(bytes.begin(), bytes.end());
            // The game goes once the server has seen its last points.
            p.asking = AskWitness;
            dailyView.asking = true;
        }
    }
    if (!ended) {
        // Left from the pause page: the main page is up.
        closeDoors(OnlinePage);
        drawDailyPage();
        openDoors();
    }
}

void dailyAnswer(DailyPage& p) {
    DailyAsk asked = p.asking;
    p.asking = AskNothing;
    // The answer is taken out: the next question may go in its place.
    OnlineCall call = p.call;
    p.call = OnlineCall{};
    if (asked == AskSubmit) {
        bool bad;
        std::string line = submitLine(call, &bad);
        if (answeredForGood(call)) dropPending();
        setDailyLine(line, bad);
        if (!dailyView.date.empty()) askBoard(p);
        return;
    }
    if (call.status != CallOk) {
        setDailyLine(call.line, true);
        return;
    }
    if (asked == AskDay) {
        std::string date;
        int64_t rules = 0;
        if (!readDailyDay(call.body, &date, &rules) || !validDate(date)) {
            callNotUnderstood(call, "the day");
            setDailyLine(call.line, true);
        } else if (rules != RulesVersion) {
            dailyView.date = date;
            setDailyLine("The server plays other rules than this game", true);
        } else {
            dailyView.date = date;
            askBoard(p);
        }
    } else if (asked == AskBoard) {
        BoardAnswer board;
        if (!readBoard(call.body, "score", &board)) {
            callNotUnderstood(call, "the board");
            setDailyLine(call.line, true);
        } else {
            dailyView.ranked = board.ranked;
            // A kept game not yet taken is a game played too.
            dailyView.played = dailyView.played || board.ranked || pendingDay() == dailyView.date;
            dailyView.rank = board.rank;
            dailyView.of = board.of;
            dailyView.score = board.value;
        }
    } else if (asked == AskStart) {
        std::string date;
        uint64_t seed = 0;
        bool ranked = false;
        if (!readDailyStart(call.body, &date, &seed, &ranked) || !validDate(date)) {
            callNotUnderstood(call, "the day's start");
            setDailyLine(call.line, true);
        } else {
            dailyView.date = date;
            playDaily(p, seed, ranked);
            return;
        }
    }
}

void choose(DailyPage& p) {
    if (dailyView.asking) return;
    if (dailyView.item == 1) {
        if (dailyView.date.empty()) {
            if (dailyView.line.empty()) setDailyLine("The server has not said which day it is", true);
            return;
        }
        runBoardPage("Daily Board", "/api/daily/board?date=" + dailyView.date, "", false);
        drawDailyPage();
        openDoors();
        return;
    }
    if (const char* gate = onlineGateLine()) {
        setDailyLine(gate, true);
        return;
    }
    callStart(p.call, "POST", "/api/daily/start", "", "application/json", true);
    p.asking = AskStart;
}

}  // namespace

std::string ordinal(int64_t n) {
    const char* suffix = "th";
    if (n % 100 < 11 || n % 100 > 13) {
        if (n % 10 == 1) suffix = "st";
        if (n % 10 == 2) suffix = "nd";
        if (n % 10 == 3) suffix = "rd";
    }
    return std::to_string(n) + suffix;
}

std::string pendingDailyPath() {
    if (!platform::locations.savePath[0] || !platform::locations.saveDir[0]) return std::string();
    return std::string(platform::locations.saveDir) + "/daily.replay";
}


void drawDailyPage() {
    SDL_Surface* s = assets.screen;
    if (!s) return;
    drawPageFrame("Daily");
    const DailyView& v = dailyView;
    if (!v.date.empty()) {
        drawTextCentredMedium(s, longDate(v.date).c_str(), 38, 255, 255, 255);
        drawTextCentredMedium(s, v.played ? "You have played today" : "You have not played today", 60, 200, 200,
                              200);
        std::string rank = v.ranked ? "Your score " + std::to_string(v.score) + ", " + ordinal(v.rank) + " of " +
                                          std::to_string(v.of)
                                    : std::string("No ranked score yet");
        drawTextCentredMedium(s, rank.c_str(), 82, 255, 255, v.ranked ? 0 : 255);
    }
    for (int i = 0; i < 2; ++i) drawPageItem(DailyItems[i], DailyItemY + 24 * i, i == v.item);
    drawPageFoot("; choose   < back", v.asking ? AskingLine : nullptr, v.line, v.lineBad);
}


void openDailyPage() {
    closeDoors(OnlinePage);
    DailyPage p;
    dailyView = DailyView{};
    if (!resend.line.empty()) {
        setDailyLine(resend.line, resend.bad);
        resend.line.clear();
    }
    // A kept game the start could not send goes first: the page then shows its rank.
    startResend();
    if (!resend.inFlight) askDay(p);
    dailyView.asking = true;
    drawDailyPage();
    openDoors();

    PageReader reader;
    for (;;) {
        if (resend.inFlight) {
            if (pollResend()) {
                setDailyLine(resend.line, resend.bad);
                resend.line.clear();
                askDay(p);
            }
        } else if (p.asking == AskWitness) {
            if (pumpWitness()) sendSubmission(p);
        } else if (p.asking != AskNothing && callOver(p.call)) {
            dailyAnswer(p);
        }
        dailyView.asking = resend.inFlight || p.asking != AskNothing;
        drawDailyPage();
        presentFrame();
        pageFrame(reader, "daily page", ChoiceButtons | buttonBit(BtnUp) | buttonBit(BtnDown));
        PagePress press;
        while (nextPress(reader, &press)) {
            if (press.act == PageQuit) {
                callDrop(p.call);
                return;
            }
            if (press.act == PageBack) {
                callDrop(p.call);
                showMenuPage(OnlinePage);
                return;
            }
            if (press.act == PageUp || press.act == PageDown)
                dailyView.item = (dailyView.item + (press.act == PageUp ? -1 : 1) + 2) % 2;
            if (press.act == PageChoose) {
                choose(p);
                // Directions let go during a game or a board never reached us.
                forgetHeld(reader);
            }
        }
    }
}

void resendPendingDaily() {
    callDrop(resend.call);
    resend = Resend{};
    if (!pendingExists()) return;
    startResend();
    // The loading screen is up: its answer usually comes within a few
    // frames; one that does not is left to the Daily page.
    for (int i = 0; i < 90 && resend.inFlight; ++i) {
        platform::frameWait();
        pollResend();
    }
}

