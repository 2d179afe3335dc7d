#include "online/playnow.h"

#include <SDL.h>

#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>

#include "app/assets.h"
#include "core/coach.h"
#include "engine/gamestate.h"
#include "modes/modes.h"
#include "online/games.h"
#include "online/live.h"
#include "online/pages.h"
#include "online/state.h"
#include "ui/draw.h"
#include "ui/pagekit.h"
#include "ui/pages.h"

using json = nlohmann::json;

LeftCalls leftCalls;

namespace {

// The server is asked how the queue stands about once a second.
constexpr int PollFrames = 30;


// Names may hold spaces and signs; the path takes them escaped.
std::string pathPart(const std::string& s) {
    std::string out;
    for (unsigned char c : s) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
            c == '.' || c == '~') {
            out += (char)c;
        } else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            out += hex;
        }
    }
    return out;
}

std::string whoNow() { return online.config.name + "@" + online.server; }

int intOr(const json& j, const char* key, int fallback) {
    if (!j.is_object() || !j.contains(key) || !j[key].is_number_integer()) return fallback;
    return j[key].get<int>();
}

std::string stringOr(const json& j, const char* key) {
    if (!j.is_object() || !j.contains(key) || !j[key].is_string()) return "";
    return j[key].get<std::string>();
}

// A queue answer: a game's code once paired; else how the wait stands.
// False when it is not what the protocol says.
bool readQueue(const std::string& body, std::string* code, std::string* state, PlayNowView* v) {
    json j = json::parse(body, nullptr, false);
    if (j.is_discarded() || !j.is_object()) return false;
    *code = stringOr(j, "code");
    if (!code->empty()) return true;
    *state = stringOr(j, "state");
    if (*state == "waiting") {
        v->waited = intOr(j, "waited", -1);
        v->queue = intOr(j, "queue", -1);
        return v->waited >= 0 && v->queue >= 0;
    }
    return *state == "none";
}

// A way into the queue still under way is let finish before the way out, or
// the server could take the player in after they left.
void leaveQueue(OnlineCall& ask, bool joining) {
    if (joining && ask.status == CallWaiting) {
        callDrop(leftCalls.join);
        leftCalls.join = ask;
        ask = OnlineCall{};
        return;
    }
    callDrop(ask);
    callStart(leftCalls.leave, "DELETE", "/api/play-now", "", "application/json", true);
}

void onlinePageAgain() {
    menus.page = OnlinePage;
    menus.item = 0;
    drawMenuPage();
    drawOnlineStatusLine();
}

// Nobody came: a game here, two seats, the second the Normal computer.
// Not rated, and nothing is sent anywhere.
void playTheComputer() {
    GameDef def = *menuGame(MultiPlayer);
    def.endScreen = onlinePageAgain;
    runGame(multiPlayerSetup(2, PlayNowTurnLimit, 1, Normal), def);
}

}  // namespace

void drawPlayNowPage(const PlayNowView& v) {
    SDL_Surface* s = assets.screen;
    if (!s) return;
    drawPageFrame("Play Now");
    if (v.asking) {
        drawTextCentredMedium(s, "Asking the server...", 80, White, White, White);
    } else {
        char line[64];
        drawTextCentredMedium(s, "Looking for a player", 60, White, White, White);
        std::snprintf(line, sizeof line, "Waited %d:%02d", v.waited / 60, v.waited % 60);
        drawTextCentredMedium(s, line, 90, White, White, White);
        std::snprintf(line, sizeof line, "Players waiting: %d", v.queue);
        drawTextCentredMedium(s, line, 110, White, White, White);
        if (v.offer) {
            drawTextCentredMedium(s, "Nobody else yet. Play the computer?", 144, White, White, White);
            drawTextCentredMedium(s, "Normal skill, not rated", 162, 200, 200, 200);
        }
    }
    drawPageFoot(v.offer ? "A the computer   B back" : "B back", nullptr, v.line, true);
}

void onlinePlayNowAction() {
    PlayNowView v;
    OnlineCall ask;
    callStart(ask, "POST", "/api/play-now", "", "application/json", true);
    bool posted = false;  // the first answer came: the player is in the queue
    int untilPoll = 0;
    std::string code;
    PageReader reader;
    closeDoors(OnlinePage);
    drawPlayNowPage(v);
    openDoors();
    for (;;) {
        if (ask.status == CallIdle && --untilPoll <= 0)
            callStart(ask, posted ? "GET" : "POST", "/api/play-now", "", "application/json", true);
        if (ask.status != CallIdle && callOver(ask)) {
            std::string state;
            PlayNowView read = v;
            if (ask.status == CallOk && !readQueue(ask.body, &code, &state, &read))
                callNotUnderstood(ask, "the queue");
            if (ask.status == CallOk) {
                if (!code.empty()) break;
                // The server no longer has the player waiting: in again.
                posted = state == "waiting";
                v = read;
                v.asking = false;
                v.line.clear();
                v.offer = v.waited >= PlayNowOfferSeconds;
            } else if (ask.status == CallRefused && ask.httpStatus == 409) {
                // Already in a rated game that is not over: that one is played on.
                code = stringOr(json::parse(ask.body, nullptr, false), "code");
                if (!code.empty()) break;
                sayAndGoBack(ask.line);
                return;
            } else if (!posted) {
                sayAndGoBack(ask.line);
                return;
            } else {
                // A poll gone astray: said, and asked again.
                v.line = ask.line;
            }
            ask = OnlineCall{};
            untilPoll = PollFrames;
        }
        drawPlayNowPage(v);
        presentFrame();
        pageFrame(reader, "play now", ChoiceButtons);
        PagePress press;
        while (nextPress(reader, &press)) {
            if (press.act == PageBack || press.act == PageQuit) {
                leaveQueue(ask, !posted);
                if (press.act == PageBack) showMenuPage(OnlinePage);
                return;
            }
            if (press.act == PageChoose && v.offer) {
                leaveQueue(ask, !posted);
                closeDoors(OnlinePage);
                playTheComputer();
                return;
            }
        }
    }
    callDrop(ask);
    playOnlineGame(code);
}

void askOwnRating() {
    if (!onlineSignedIn()) return;
    leftCalls.ratingFor = whoNow();
    callStart(leftCalls.rating, "GET", "/api/players/" + pathPart(online.config.name));
}

void onlinePageCallsStep() {
    if (leftCalls.join.status != CallIdle && callOver(leftCalls.join)) {
        leftCalls.join = OnlineCall{};
        callStart(leftCalls.leave, "DELETE", "/api/play-now", "", "application/json", true);
    }
    if (leftCalls.leave.status != CallIdle && callOver(leftCalls.leave)) leftCalls.leave = OnlineCall{};
    if (leftCalls.rating.status == CallIdle || !callOver(leftCalls.rating)) return;
    OnlineCall got = leftCalls.rating;
    leftCalls.rating = OnlineCall{};
    // An answer for another name or server is no longer the foot's; no
    // answer keeps what was shown.
    if (got.status != CallOk || leftCalls.ratingFor != whoNow()) return;
    json j = json::parse(got.body, nullptr, false);
    int rating = intOr(j, "rating", -1);
    if (rating < 0 || !j.contains("provisional") || !j["provisional"].is_boolean()) {
        callNotUnderstood(got, "a player's rating");
        return;
    }
    noteOwnRating(online.config.name, rating, j["provisional"].get<bool>());
}
