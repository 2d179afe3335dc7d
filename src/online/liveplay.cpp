#include "online/games.h"

#include <SDL.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/assets.h"
#include "app/controls.h"
#include "app/savefile.h"
#include "app/settings.h"
#include "engine/gamestate.h"
#include "engine/playinput.h"
#include "engine/render.h"
#include "engine/shot.h"
#include "modes/computer.h"
#include "modes/modes.h"
#include "modes/results.h"
#include "online/answers.h"
#include "online/live.h"
#include "online/state.h"
#include "platform/desktop.h"
#include "platform/platform.h"
#include "ui/dialogs.h"
#include "ui/draw.h"
#include "ui/pagekit.h"
#include "ui/pages.h"

namespace {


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
    gameReport.yourTurn = myTurnLive();
    gameReport.sending = driver.ownPending;
    gameReport.watching = driver.telling;
    gameReport.reloading = driver.reloadWanted;
}

// Today's Multi-Player panel, and the game's one line above the board.
void onlinePanel() {
    drawPlayersPanel();
    SDL_Surface* s = assets.screen;
    if (!s) return;
    std::string text;
    bool fault = false;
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
    PageReader reader;
    closeDoors(OnlinePage);
    auto draw = [&]() {
        SDL_Surface* s = assets.screen;
        if (!s) return;
        drawPageFrame(("Game " + driver.code).c_str());
        for (int seat = 1; seat <= driver.info.players; ++seat) {
            int y = ListY + ListHeight * (seat - 1);
            std::string label = "Player " + std::to_string(seat);
            drawTextMedium(s, label.c_str(), 40, y, White, White, White);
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
            GameEvent e = driver.queue.front();
            driver.queue.pop_front();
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
        pageFrame(reader, "waiting for players", ChoiceButtons);
        PagePress press;
        while (nextPress(reader, &press))
            if (press.act == PageBack || press.act == PageQuit) return false;
    }
}

// ---- The results: ratings and a rematch ----

// Another game may be asked for by a seat of the player's that the computer
// has not taken over: offered as the results come, the server's end or not,
// so every seat's results look alike.
bool mayAskRematch() { return driver.mySeat > 0 && !driver.info.computer[driver.mySeat]; }

// The first other seat that has not asked yet; 0 when all have.
int seatToAsk() {
    for (int seat = 1; seat <= driver.info.players; ++seat)
        if (seat != driver.mySeat && !driver.rematchAsked[seat]) return seat;
    return 0;
}

std::vector<std::string> ratingLines() {
    std::vector<std::string> lines;
    if (!driver.info.rated) return lines;
    if (driver.ratings.empty()) {
        lines.push_back("Ratings to come...");
        return lines;
    }
    for (const RatingChange& c : driver.ratings) {
        char line[80];
        std::snprintf(line, sizeof line, "%s %d%s %+d", c.name.c_str(), c.after, c.provisional ? "?" : "",
                      c.after - c.before);
        lines.push_back(line);
    }
    return lines;
}

std::string rematchLine() {
    if (!mayAskRematch()) return "";
    if (!driver.rematchCode.empty()) return "The rematch is starting...";
    if (driver.rematchCall.status == CallWaiting) return "Asking for a rematch...";
    if (!driver.rematchLine.empty()) return driver.rematchLine;
    int other = seatToAsk();
    if (driver.rematchAsked[driver.mySeat])
        return other ? "Rematch asked: waiting for " + seatName(other) : "Rematch asked";
    for (int seat = 1; seat <= driver.info.players; ++seat)
        if (seat != driver.mySeat && driver.rematchAsked[seat]) return seatName(seat) + " asks for a rematch: Y";
    return "Y: ask for a rematch";
}

void drawResultsPart() {
    SDL_Surface* s = assets.screen;
    if (!s) return;
    gameReport.ratingLines = ratingLines();
    gameReport.rematchLine = rematchLine();
    int y = 163;
    for (size_t i = 0; i < gameReport.ratingLines.size() && i < 2; ++i, y += 17)
        drawTextCentredMedium(s, gameReport.ratingLines[i].c_str(), y, White, White, White);
    if (!gameReport.rematchLine.empty())
        drawTextCentredMedium(s, gameReport.rematchLine.c_str(), 198, 255, 255, 0);
}

ResultsStep resultsStep() {
    bool changed = false;
    streamStep();
    while (!driver.queue.empty()) {
        GameEvent e = driver.queue.front();
        driver.queue.pop_front();
        afterGameEvent(e);
        noteSeen(e.n);
        changed = true;
    }
    if (driver.rematchCall.status == CallWaiting && callOver(driver.rematchCall)) {
        OnlineCall& c = driver.rematchCall;
        if (c.status == CallOk) {
            driver.rematchAsked[driver.mySeat] = true;
            std::string code = readNewGameCode(c.body);
            if (!code.empty()) driver.rematchCode = code;
        } else {
            driver.rematchLine = c.line;
        }
        changed = true;
    }
    if (!driver.rematchCode.empty()) return ResultsLeave;
    return changed ? ResultsRedraw : ResultsStay;
}

bool resultsPress(int button) {
    if (button != BtnY || !mayAskRematch()) return false;
    if (driver.rematchAsked[driver.mySeat] || driver.rematchCall.status == CallWaiting) return true;
    driver.rematchLine.clear();
    callStart(driver.rematchCall, "POST", "/api/games/" + driver.code + "/rematch", "", "application/json", true);
    return true;
}

void reloadFromPause() {
    wantReload("Reloading the game from the server");
    resumeGame();
}

}  // namespace

void sayAndGoBack(const std::string& line) {
    showOk(line.c_str());
    showMenuPage(OnlinePage);
}

void reportNotOpened(const std::string& code, const std::string& line) {
    gameReport = OnlineGameReport{};
    gameReport.code = code;
    gameReport.lines.push_back(line);
}

const OnlineGameReport& lastOnlineGame() { return gameReport; }

ResultsHook liveResultsHook() { return ResultsHook{drawResultsPart, resultsStep, resultsPress}; }

void playOnlineGame(const std::string& code) {
    closeStream();
    callDrop(driver.post);
    callDrop(driver.get);
    driver = Driver{};
    driver.code = code;
    gameReport = OnlineGameReport{};
    gameReport.code = code;

    OnlineCall call;
    callStart(call, "GET", "/api/games/" + code);
    PageReader reader;
    // B: the page it was opened from is left for the Online page, which the
    // wait drew under its line.
    if (!waitForCall(reader, call, [] {
            drawMenuPage();
            drawTextCentredMedium(assets.screen, "Opening the game...", 218, White, White, White);
        }))
        return;
    if (call.status != CallOk) {
        gameReport.lines.push_back(call.line);
        sayAndGoBack(call.line);
        return;
    }
    openOnlineGame(code, call.body);
}

void openOnlineGame(const std::string& code, const std::string& gameJson) {
    if (driver.code != code) {
        closeStream();
        driver = Driver{};
        driver.code = code;
        gameReport = OnlineGameReport{};
        gameReport.code = code;
    }
    GameInfo info;
    if (!parseGameInfo(gameJson, &info)) {
        OnlineCall call;
        callNotUnderstood(call, "the game");
        gameReport.lines.push_back(call.line);
        sayAndGoBack(call.line);
        return;
    }
    driver.info = info;
    driver.lastReceived = info.history.empty() ? 0 : info.history.back().n;
    if (onlineSignedIn())
        for (int seat = 1; seat <= info.players; ++seat)
            if (!info.names[seat].empty() && info.names[seat] == online.config.name) driver.mySeat = seat;
    gameReport.seat = driver.mySeat;
    // With no server there is nothing to follow: the game as it was handed over.
    if (!online.server.empty()) openStream();

    if (info.status == "waiting" && !waitForSeats()) {
        closeStream();
        showMenuPage(OnlinePage);
        return;
    }
    OnlineRebuild r;
    if (!takeGame(driver.info, &r)) {
        showGameLine(r.fault, true);
        closeStream();
        sayAndGoBack(r.fault);
        return;
    }
    if (!r.started) {
        closeStream();
        showMenuPage(OnlinePage);
        return;
    }
    // Events seen while waiting are on the screen already.
    noteSeen(r.applied);

    GameDef def = *menuGame(MultiPlayer);
    def.failed = onlineGameOver;
    def.endScreen = onlineEndScreen;
    def.inputStep = onlineInputStep;
    def.statusPanel = onlinePanel;
    // The pause page's "Reset Game" would deal a new board: here it asks the
    // server for the game again instead.
    def.resetLabel = "Reload Game";
    def.resetAction = reloadFromPause;
    GameSetup setup = multiPlayerSetup(r.state.playerCount, r.state.turnsLeft, 0, Normal);
    setup.resume = true;
    setup.resumeState = r.state;

    // Records and the last game's replay belong to games played here alone.
    holdSaves();
    resultsHook = liveResultsHook();
    runGame(setup, def);
    resultsHook = ResultsHook{};
    // Options chosen on the pause page are the player's own all the same.
    Settings chosen = settings;
    releaseSaves();
    settings = chosen;
    writeSaveFile();

    for (int i = 1; i <= 6; ++i) gameReport.scores[i] = gs.rules.scores[i];
    gameReport.ended = gs.rules.turnsLeft <= 0;
    gameReport.endSeen = driver.endSeen;
    gameReport.endScores = driver.endScores;
    gameReport.rated = driver.info.rated;
    gameReport.ratings = driver.ratings;
    gameReport.rematchCode = driver.rematchCode;
    closeStream();
    callDrop(driver.post);
    callDrop(driver.get);
    callDrop(driver.rematchCall);
    // Both asked: the new game, seats swapped, opens as any other.
    // (A copy: opening it starts the driver afresh.)
    std::string rematch = driver.rematchCode;
    if (!rematch.empty()) playOnlineGame(rematch);
}

