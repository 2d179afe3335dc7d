#include "online/games.h"

#include <SDL.h>

#include <cstdio>
#include <string>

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
#include "online/live.h"
#include "online/state.h"
#include "platform/desktop.h"
#include "platform/platform.h"
#include "ui/dialogs.h"
#include "ui/draw.h"
#include "ui/pagekit.h"
#include "ui/pages.h"

namespace {

const Uint8 White = 255;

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
    runGame(setup, def);
    // Options chosen on the pause page are the player's own all the same.
    Settings chosen = settings;
    releaseSaves();
    settings = chosen;
    writeSaveFile();

    for (int i = 1; i <= 6; ++i) gameReport.scores[i] = gs.rules.scores[i];
    gameReport.ended = gs.rules.turnsLeft <= 0;
    gameReport.endSeen = driver.endSeen;
    gameReport.endScores = driver.endScores;
    closeStream();
    callDrop(driver.post);
    callDrop(driver.get);
}

