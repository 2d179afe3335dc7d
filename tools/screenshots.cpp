// Screenshots of the real game, run headless with scripted buttons through the
// test harness. Writes BMP files; tools/screenshots.sh turns them into PNGs.
//
//   troka_shots OUTDIR          the README's pictures (a play frame, the
//                               results) and docs/online.md's
//   troka_shots OUTDIR --all    every screen, for checking where texts land
//
// The random generator is reseeded after start-up and the harness's clock
// only moves when told, so the same build gives the same pictures.
#include <SDL.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "app/savefile.h"
#include "app/startup.h"
#include "core/checkvalue.h"
#include "core/coach.h"
#include "engine/gamestate.h"
#include "engine/replay.h"
#include "harness.h"
#include "modes/challenges.h"
#include "modes/modes.h"
#include "modes/results.h"
#include "modes/tutorial.h"
#include "online/daily.h"
#include "online/games.h"
#include "online/live.h"
#include "online/pages.h"
#include "online/playnow.h"
#include "online/state.h"
#include "platform/gamepad.h"
#include "platform/platform.h"
#include "ui/controlspage.h"
#include "ui/dialogs.h"
#include "ui/draw.h"
#include "ui/menuloop.h"
#include "ui/menus.h"
#include "ui/picker.h"
#include "ui/screens.h"

namespace {

std::string outDir;
int failures = 0;

void save(const std::string& name) {
    std::string path = outDir + "/" + name + ".bmp";
    if (SDL_SaveBMP(harness::screen(), path.c_str()) != 0) {
        std::fprintf(stderr, "troka_shots: cannot write %s\n", path.c_str());
        ++failures;
    }
}

// The seed of every game dealt here and of the stars. Under it the player
// below ends the README's game with a "B".
const unsigned Seed = 32;
// The README's play frame: the first one from here with the shooter loaded.
const uint64_t PlayFrame = 900;
const int StartupParticles = 250;

// Starts up, reseeds and runs body; the run ends when body returns. Start-up
// seeds from the clock, and its first board and starfield would leak into
// what follows (a new board checks the old cells), so both go first. Games
// are dealt from a fixed seed too, so that two builds can be compared.
template <void (*Body)()>
void entry() {
    startUp();
    resetGameState();
    std::srand(Seed);
    fixedGameSeed = Seed;
    refillBackdrop(StartupParticles);
    Body();
    harness::finish();
}

// The kind of the first blok the shot would meet, as the rules find it; 0
// for an empty line.
BlokType metKind() {
    const ShotOutcome o = shotOutcome(gs.rules.board, gs.shooter.side, gs.shooter.position, gs.rules.loaded, 0);
    if (!o.reached) return 0;
    return o.line.column ? gs.rules.board.kind[o.line.index][o.nearest] : gs.rules.board.kind[o.nearest][o.line.index];
}

// A player who walks the shooter clockwise round the board and fires where
// the loaded blok meets one of its own kind (or after a dozen steps). Acts
// only while the shooter is ready, so nothing piles up behind a shot.
void walkAndFire(uint64_t frame, uint64_t from, uint64_t until = UINT64_MAX) {
    static int held = -1, holdFrames = 0, steps = 0;
    if (frame <= 1) held = -1, holdFrames = 0, steps = 0;
    if (frame >= until && held >= 0) {
        harness::release(held);
        held = -1;
    }
    if (frame < from || frame >= until || !gs.shooter.ready || gs.endCode != Running) return;
    if (held >= 0) {
        if (--holdFrames <= 0) {
            harness::release(held);
            held = -1;
        }
        return;
    }
    if (frame % 3 != 0) return;
    if (metKind() == gs.rules.loaded || steps >= 12) {
        harness::tap(BtnA);
        steps = 0;
        return;
    }
    const int clockwise[4] = {BtnRight, BtnDown, BtnLeft, BtnUp};
    held = clockwise[gs.shooter.side];
    harness::press(held);
    holdFrames = 2;
    ++steps;
}

struct Shot {
    const char* name;
    void (*entry)();
    std::function<void(uint64_t)> script;
    uint64_t maxFrames;
};

// The README's pair: a Relative Timer game at blok speed 3, its clock ticking
// once a second (30 frames), played until the time runs out.
void readmeGame() {
    settings.blokSpeedStep = 8;
    startRelativeTimer();
}

void readmeScript(uint64_t frame) {
    walkAndFire(frame, 30);
    // Off the player's beat (every third frame), so no press is waiting when
    // the time runs out: the results panel would take it as "continue".
    if (frame % 30 == 1 && gs.endCode == Running) {
        ++platform::testHooks.seconds;
        platform::tickTimers();
    }
    static bool played = false;
    if (frame <= 1) played = false;
    if (!played && frame >= PlayFrame && gs.shooter.ready) {
        save("screenshot-play");
        played = true;
    }
    if (lastResultOutcome == OutcomeOutOfTime) {
        save("screenshot-results");
        harness::finish();
    }
}

// ---- Every screen, for the sweep ----

void loadingScreen() {
    startUp();
    save("loading");
    harness::finish();
}

void fatalScreen() {
    harness::removeDataFile("25.png");
    startUp();
}

void intro() { showIntro(); }
void menuGame() { runMenuLoop(); }
void freePlay() { startFreePlay(); }
void noMiss() { startNoMiss(); }
void fixedTimer() { startFixedTimer(); }
void multiPlayer() { playMenuGame(multiPlayerSetup(6, 20, 0, 1)); }
void challengeFour() { startChallenge(4); }
void computersOnly() { playMenuGame(multiPlayerSetup(3, 20, 3, 2)); }  // Hard
void multiPlayerPage() {
    showMenuPage(MultiPlayerPage);
    runMenuLoop();
}
void demo() { runDemo(); }
void controlsDesktop() {
    platform::testHooks.desktop = true;
    runControlsPage();
}
void controlsHandheld() {
    platform::setPadLayout(platform::PadLayout::Straight);
    runControlsPage();
}
void tutorial() { runTutorial(); }

// The online pages, from set state: no server is asked anything.
void signedIn() {
    online = OnlineState{};
    online.server = "http://192.168.1.20:8470";
    online.serverFrom = "online.cfg";
    online.config.server = online.server;
    online.config.accountServer = online.server;
    online.config.playerId = 17;
    online.config.name = "Ada";
    online.config.secret = "0123456789abcdef0123456789abcdef";
}
void onlineNoServer() {
    online = OnlineState{};
    openOnlinePage();
    runMenuLoop();
}
// The rating as the server would have said it: the page is not let ask.
void onlinePageSignedIn() {
    signedIn();
    ownRating = OwnRating{"Ada", online.server, 1523, true, true};
    showPageWithStatus(OnlinePage);
    runMenuLoop();
}
void namePicker() {
    std::string name;
    pickText("Your Name", NameLetters, 3, 12, &name);
}
void joinCode() { showJoinCode("KXQWMB", "Friends join with this code"); }
void serverPage() {
    signedIn();
    serversFound = {"http://192.168.1.20:8470", "http://192.168.1.33:8470"};
    menus.page = OnlinePage;
    onlineServerAction();
}

// The daily's pages as a server would fill them; nothing is asked.
void dailyFilled() {
    dailyView = DailyView{};
    dailyView.date = "2026-12-17";
    dailyView.played = true;
    dailyView.ranked = true;
    dailyView.rank = 12;
    dailyView.of = 230;
    dailyView.score = 1840;
    dailyView.line = "ranked 12th of 230";
    for (;;) {
        drawDailyPage();
        presentFrame();
    }
}
void dailyBoard() {
    const char* names[10] = {"Ada", "Blokbuster", "Cy", "Dora 2", "Emil", "Fay", "Gus!", "Hal", "Ivo", "Jo-Jo"};
    const int64_t scores[10] = {4210, 3980, 3655, 3120, 2875, 2730, 2510, 2290, 2105, 1990};
    boardView = BoardView{};
    boardView.title = "Daily Board";
    for (int i = 0; i < 10; ++i) boardView.entries.push_back(BoardEntry{names[i], scores[i], i + 1});
    boardView.ranked = true;
    boardView.rank = 12;
    boardView.of = 230;
    boardView.value = 1840;
    boardView.row = 1;
    for (;;) {
        drawBoardPage();
        presentFrame();
    }
}
void playNowWaiting() {
    PlayNowView v;
    v.asking = false;
    v.waited = 12;
    v.queue = 1;
    for (;;) {
        drawPlayNowPage(v);
        presentFrame();
    }
}
void playNowOffer() {
    PlayNowView v;
    v.asking = false;
    v.waited = 47;
    v.queue = 1;
    v.offer = true;
    for (;;) {
        drawPlayNowPage(v);
        presentFrame();
    }
}
void recordBoardsList() {
    for (;;) {
        drawRecordBoardsPage(0);
        presentFrame();
    }
}

// Level 13 in the middle of a locked grid: four unlock lines and an "A".
void resultsUnlocks() {
    challengeProgress[12] = Open;
    gs.rules.scores[1] = 250;
    gs.rules.stats.destroyedTotal = 1234;
    gs.rules.stats.shotsFired = 567;
    gs.startSeconds = 100;
    gs.endSeconds = 1000;
    showResults(13);
}

void resultsFailed() {
    gs.rules.scores[1] = -75;
    gs.rules.stats.destroyedTotal = 88;
    gs.rules.stats.shotsFired = 40;
    showResults(OutcomeFailed);
}

void resultsPlayers() {
    gs.rules.playerCount = 6;
    gs.rules.currentPlayer = 3;
    const int scores[7] = {0, 120, 45, 300, -12, 0, 250};
    for (int p = 1; p <= 6; ++p) gs.rules.scores[p] = scores[p];
    showResults(OutcomeMultiPlayer);
}

// The last level completed: the board view, the congratulation box, credits.
void resultsCompletion() {
    for (int32_t& l : challengeProgress) l = Completed;
    challengeProgress[24] = Open;
    gs.rules.scores[1] = 150;
    showResults(25);
}

// A short free game's results with its review: two players' first shots
// from a fixed deal, the second a poor one.
void resultsReview() {
    RulesState s = newGame(startUpState().board, Seed, 2, 20);
    const ShotPlace shots[4] = {{Top, 3}, {Left, 5}, {Bottom, 8}, {Right, 2}};
    for (const ShotPlace& p : shots) {
        gameShots.push_back(GameShot{s, p.side, p.position});
        s = playTurn(s, p.side, p.position).after;
    }
    gs.rules = s;
    showResults(OutcomeMultiPlayer);
}

// ---- Multi-Player with friends, with the server's answers in hand ----

// Signed in on a server nobody asks: the pages before any request.
void onlineCreate() {
    online.server = "http://troka.example";
    online.config.accountServer = online.server;
    online.config.playerId = 1;
    online.config.name = "Ann";
    online.config.secret = "5ec2e7";
    onlineCreateAction();
}

// No server (not even a page's own): nothing is asked, nothing followed.
void offline() {
    online.server.clear();
    online.serverFrom.clear();
}

void onlineMyGames() {
    offline();
    showMyGames(
        "{\"games\":[{\"code\":\"KQZMTA\",\"status\":\"running\",\"seat\":2,\"yourTurn\":true,\"players\":3},"
        "{\"code\":\"BRDEXO\",\"status\":\"running\",\"seat\":1,\"yourTurn\":false,\"players\":2},"
        "{\"code\":\"HWPLUN\",\"status\":\"waiting\",\"seat\":1,\"yourTurn\":false,\"players\":4},"
        "{\"code\":\"FTCAGE\",\"status\":\"ended\",\"seat\":2,\"yourTurn\":false,\"players\":2,"
        "\"scores\":[41,57]}]}");
}

// A game's answer as the server gives it: three seats, and `shots` shots the
// coach chose, each with the check value the core gives.
std::string onlineGameJson(bool started, int shots) {
    const char* names[3] = {"Ann", "Bob", "Cleo"};
    std::string seats, history;
    int n = 0;
    char item[320];
    for (int seat = 1; seat <= 3; ++seat) {
        if (!started && seat == 3) break;
        std::snprintf(item, sizeof item, "%s{\"seat\":%d,\"name\":\"%s\",\"computer\":false}", seats.empty() ? "" : ",",
                      seat, names[seat - 1]);
        seats += item;
        std::snprintf(item, sizeof item, "%s{\"n\":%d,\"type\":\"join\",\"seat\":%d,\"name\":\"%s\"}",
                      history.empty() ? "" : ",", ++n, seat, names[seat - 1]);
        history += item;
    }
    if (started) {
        const uint64_t seed = 9001;
        RulesState s = newGame(startUpState().board, seed, 3, 12);
        std::snprintf(item, sizeof item,
                      ",{\"n\":%d,\"type\":\"start\",\"seed\":%llu,\"players\":3,\"turns\":12,\"first\":%d,"
                      "\"turnSeconds\":86400,\"check\":%u}",
                      ++n, (unsigned long long)seed, (int)s.currentPlayer, stateCheckValue(s));
        history += item;
        for (int k = 0; k < shots; ++k) {
            ShotPlace p = bestShot(s.board, s.loaded, s.missPenalty, ShotPlace{Top, 1}).place;
            int seat = s.currentPlayer;
            int shot = s.stats.shotsFired;
            s = playTurn(s, p.side, p.position).after;
            std::snprintf(item, sizeof item,
                          ",{\"n\":%d,\"type\":\"shot\",\"seat\":%d,\"side\":%d,\"position\":%d,\"shot\":%d,"
                          "\"check\":%u}",
                          ++n, seat, (int)p.side, p.position, shot, stateCheckValue(s));
            history += item;
        }
    }
    return std::string("{\"code\":\"KQZMTA\",\"players\":3,\"turns\":12,\"turnSeconds\":86400,\"status\":\"") +
           (started ? "running" : "waiting") + "\",\"seats\":[" + seats + "],\"history\":[" + history + "]}";
}

// A rated game's results: both ratings, and the other seat asking for a rematch.
void onlineResults() {
    offline();
    driver = Driver{};
    driver.code = "KQZMTA";
    driver.info.players = 2;
    driver.info.names[1] = "Ada";
    driver.info.names[2] = "Blokbuster";
    driver.info.rated = true;
    driver.mySeat = 1;
    driver.endSeen = true;
    driver.ratings = {RatingChange{1, "Ada", 1509, 1523, true}, RatingChange{2, "Blokbuster", 1612, 1603, false}};
    driver.rematchAsked[2] = true;
    gs.rules.playerCount = 2;
    gs.rules.scores[1] = 212;
    gs.rules.scores[2] = 187;
    gs.rules.stats.destroyedTotal = 96;
    gs.rules.stats.shotsFired = 40;
    resultsHook = liveResultsHook();
    showResults(OutcomeMultiPlayer);
}

void onlineWaiting() {
    offline();
    openOnlineGame("KQZMTA", onlineGameJson(false, 0));
}
void onlinePlay() {
    offline();
    openOnlineGame("KQZMTA", onlineGameJson(true, 3));
}

// Holds a list of (frame, action) pairs; a frame may carry several.
struct Steps {
    std::vector<std::pair<uint64_t, std::function<void()>>> steps;
    void operator()(uint64_t frame) const {
        for (const auto& s : steps)
            if (s.first == frame) s.second();
    }
};

std::function<void()> tapping(int button) {
    return [button] { harness::tap(button); };
}
std::function<void()> saving(const char* name) {
    return [name] { save(name); };
}
std::function<void()> finishing() {
    return [] { harness::finish(); };
}

// The online pages, for docs/online.md as well as the sweep.
std::vector<Shot> onlineShots() {
    std::vector<Shot> shots;
    shots.push_back({"online-noserver", entry<onlineNoServer>,
                     Steps{{{30, saving("online-noserver")}, {31, finishing()}}}, 100});
    shots.push_back({"online-signedin", entry<onlinePageSignedIn>,
                     Steps{{{30, saving("online-signedin")}, {31, finishing()}}}, 100});
    // Part-way through a name: typed, then turned with the pad.
    auto typing = [](const char* text) {
        return [text] {
            for (const char* c = text; *c; ++c) {
                bool upper = *c >= 'A' && *c <= 'Z';
                SDLKey key = (SDLKey)(upper ? *c - 'A' + 'a' : *c);
                platform::pushKey(key, true, upper ? KMOD_LSHIFT : KMOD_NONE);
                platform::pushKey(key, false);
            }
        };
    };
    Steps pickerSteps{{{25, typing("Robi")}, {40, saving("online-picker")}, {41, finishing()}}};
    for (uint64_t at = 27; at <= 32; ++at) pickerSteps.steps.push_back({at, tapping(BtnUp)});
    shots.push_back({"online-picker", entry<namePicker>, pickerSteps, 100});
    shots.push_back({"online-join-code", entry<joinCode>,
                     Steps{{{30, saving("online-join-code")}, {31, finishing()}}}, 100});
    shots.push_back({"online-server", entry<serverPage>,
                     Steps{{{25, tapping(BtnDown)},
                            {27, tapping(BtnDown)},
                            {30, saving("online-server")},
                            {31, tapping(BtnUp)},
                            {33, tapping(BtnA)},  // Type an address
                            {80, saving("online-address")},
                            {81, finishing()}}},
                     150});
    // Create Game with the turn limit lowered and "By the day" chosen.
    shots.push_back({"online-create", entry<onlineCreate>,
                     Steps{{{30, tapping(BtnDown)},
                            {33, tapping(BtnLeft)},
                            {36, tapping(BtnDown)},
                            {39, tapping(BtnRight)},
                            {50, saving("online-create")},
                            {51, finishing()}}},
                     100});
    shots.push_back({"online-mygames", entry<onlineMyGames>,
                     Steps{{{40, saving("online-mygames")}, {41, finishing()}}}, 100});
    shots.push_back({"online-waiting", entry<onlineWaiting>,
                     Steps{{{40, saving("online-waiting")}, {41, finishing()}}}, 100});
    // The shots since the last visit, played one after the other, then the game as it stands.
    shots.push_back({"online-play", entry<onlinePlay>,
                     [](uint64_t frame) {
                         if (frame == 60) save("online-play-walk");
                         if (frame == 1200) {
                             save("online-play");
                             harness::finish();
                         }
                     },
                     1300});
    shots.push_back({"online-daily", entry<dailyFilled>,
                     Steps{{{5, saving("online-daily")}, {6, finishing()}}}, 50});
    shots.push_back({"online-daily-board", entry<dailyBoard>,
                     Steps{{{5, saving("online-daily-board")}, {6, finishing()}}}, 50});
    shots.push_back({"online-playnow", entry<playNowWaiting>,
                     Steps{{{5, saving("online-playnow")}, {6, finishing()}}}, 50});
    shots.push_back({"online-playnow-offer", entry<playNowOffer>,
                     Steps{{{5, saving("online-playnow-offer")}, {6, finishing()}}}, 50});
    shots.push_back({"online-results", entry<onlineResults>,
                     Steps{{{1, saving("online-results")}, {2, finishing()}}}, 50});
    shots.push_back({"online-record-boards", entry<recordBoardsList>,
                     Steps{{{5, saving("online-record-boards")}, {6, finishing()}}}, 50});
    return shots;
}

std::vector<Shot> allShots() {
    std::vector<Shot> shots;
    shots.push_back({"loading", loadingScreen, nullptr, 10});
    shots.push_back({"fatal", fatalScreen,
                     Steps{{{2, saving("fatal")}, {3, finishing()}}}, 20});
    // Intro: the title is up and "Press B" shows after about 150 frames.
    shots.push_back({"intro", entry<intro>,
                     [](uint64_t frame) {
                         if (frame == 200) {
                             save("intro-title");
                             harness::finish();
                         }
                     },
                     400});
    // Menu moves act on held directions every second frame: DOWN held over
    // two frames steps once.
    auto down = [](uint64_t at) {
        return std::vector<std::pair<uint64_t, std::function<void()>>>{
            {at, [] { harness::press(BtnDown); }}, {at + 2, [] { harness::release(BtnDown); }}};
    };
    Steps menuSteps{{{30, saving("menu-main")},
                     {40, tapping(BtnA)},  // Single Player
                     {80, saving("menu-single")},
                     {81, tapping(BtnStart)},
                     {140, tapping(BtnA)},
                     {180, tapping(BtnA)},  // Challenge Mode
                     {220, saving("challenge-grid")},
                     {221, tapping(BtnStart)},
                     {300, tapping(BtnStart)},  // back to the main page
                     {376, tapping(BtnA)},  // High Scores, two down
                     {420, saving("high-scores")},
                     {421, tapping(BtnA)},
                     {496, tapping(BtnA)},  // Options, three down
                     {540, saving("menu-options")},
                     {541, finishing()}}};
    for (uint64_t at : {350, 360, 470, 480, 490})
        for (auto& step : down(at)) menuSteps.steps.push_back(step);
    shots.push_back({"menus", entry<menuGame>, menuSteps, 700});
    // A game played for a while (or not at all), then its goal on SELECT and
    // its pause page on START, each once the shooter is ready.
    auto game = [](const char* name, void (*body)(), uint64_t playUntil) {
        std::string play = std::string("play-") + name;
        return Shot{name, body,
                    [play, playUntil](uint64_t frame) {
                        static uint64_t shown = 0;
                        if (frame <= 1) shown = 0;
                        walkAndFire(frame, 40, playUntil);
                        if (frame % 30 == 1 && frame < playUntil) platform::tickTimers();
                        // Past the opening doors (20 frames) and any shot in flight.
                        if (!shown && frame > playUntil + 40 && gs.shooter.ready) {
                            save(play);
                            harness::tap(BtnSelect);
                            shown = frame;
                        }
                        if (!shown) return;
                        if (frame == shown + 30) {
                            save(play + "-goal");
                            harness::tap(BtnA);
                        }
                        if (frame == shown + 60) harness::tap(BtnStart);
                        if (frame == shown + 100) {
                            save(play + "-pause");
                            harness::finish();
                        }
                    },
                    3000};
    };
    shots.push_back(game("freeplay", entry<freePlay>, 600));
    shots.push_back(game("nomiss", entry<noMiss>, 0));  // its first miss would end it
    shots.push_back(game("fixedtimer", entry<fixedTimer>, 600));
    shots.push_back({"multiplayer", entry<multiPlayer>,
                     [](uint64_t frame) {
                         if (frame == 30) save("dialog-first-player");
                         if (frame == 31) harness::tap(BtnA);
                         walkAndFire(frame, 60);
                         if (frame == 500) {
                             save("play-multiplayer");
                             harness::finish();
                         }
                     },
                     700});
    shots.push_back({"hint", entry<freePlay>,
                     Steps{{{40, tapping(BtnHint)}, {45, saving("play-hint")}, {46, finishing()}}}, 100});
    shots.push_back({"computers", entry<computersOnly>,
                     Steps{{{400, saving("play-computers")}, {401, finishing()}}}, 500});
    // One computer, chosen the way a player does, and the cursor back on top.
    shots.push_back({"menu-multiplayer", entry<multiPlayerPage>,
                     Steps{{{10, tapping(BtnDown)},
                            {13, tapping(BtnDown)},
                            {16, tapping(BtnRight)},
                            {19, tapping(BtnUp)},
                            {22, tapping(BtnUp)},
                            {30, saving("menu-multiplayer")},
                            {31, finishing()}}},
                     100});
    // Down to X, then b pressed for it: b leaves B, which the page outlines.
    Steps controlsSteps{{{30, saving("controls")},
                         {50, tapping(BtnA)},
                         {55, saving("controls-waiting")},
                         {56, [] {
                              platform::pushKey(SDLK_b, true);
                              platform::pushKey(SDLK_b, false);
                          }},
                         {60, saving("controls-moved")},
                         {61, finishing()}}};
    for (uint64_t at = 31; at <= 40; ++at) controlsSteps.steps.push_back({at, tapping(BtnDown)});
    shots.push_back({"controls", entry<controlsDesktop>, controlsSteps, 200});
    shots.push_back({"controls-handheld", entry<controlsHandheld>,
                     Steps{{{30, saving("controls-handheld")}, {31, finishing()}}}, 100});
    shots.push_back({"demo", entry<demo>,
                     Steps{{{300, saving("play-demo")}, {301, finishing()}}}, 400});
    shots.push_back({"goal", entry<challengeFour>,
                     Steps{{{20, saving("dialog-goal")}, {21, finishing()}}}, 100});
    shots.push_back({"tutorial", entry<tutorial>,
                     [](uint64_t frame) {
                         // One picture per caption: A moves on every 30 frames.
                         static int caption = 0;
                         if (frame == 1) caption = 0;
                         if (frame % 30 == 25) {
                             char name[32];
                             std::snprintf(name, sizeof name, "tutorial-%02d", ++caption);
                             save(name);
                             harness::tap(BtnA);
                         }
                         if (caption == 3 && frame % 30 == 26) {
                             // The band moves to the top while the shooter is on the bottom edge.
                             harness::press(BtnDown);
                         }
                         if (caption == 4 && frame % 30 == 26) harness::release(BtnDown);
                         if (caption >= 25) harness::finish();
                     },
                     2000});
    shots.push_back({"results-unlocks", entry<resultsUnlocks>,
                     Steps{{{1, saving("results-unlocks")}, {2, finishing()}}}, 50});
    shots.push_back({"results-failed", entry<resultsFailed>,
                     Steps{{{1, saving("results-failed")}, {2, finishing()}}}, 50});
    shots.push_back({"results-players", entry<resultsPlayers>,
                     Steps{{{1, saving("results-players")}, {2, finishing()}}}, 50});
    shots.push_back({"results-completion", entry<resultsCompletion>,
                     Steps{{{1, tapping(BtnSelect)},
                            {30, saving("results-board")},
                            {31, tapping(BtnSelect)},
                            {50, saving("dialog-congratulations")},
                            {51, tapping(BtnA)},
                            {100, saving("credits")},
                            {101, finishing()}}},
                     400});
    shots.push_back({"results-review", entry<resultsReview>,
                     Steps{{{1, saving("results-review")},
                            {2, tapping(BtnX)},
                            {6, saving("review")},
                            {7, tapping(BtnA)},
                            {10, saving("review-worst")},
                            {11, tapping(BtnB)},
                            {14, tapping(BtnA)},
                            {20, finishing()}}},
                     100});
    for (const Shot& s : onlineShots()) shots.push_back(s);
    return shots;
}

void runShot(const Shot& s) {
    harness::makeWorkDir();
    harness::RunEnd end = harness::run(s.script ? s.script : [](uint64_t) {}, s.maxFrames, s.entry);
    if (end == harness::FrameLimit) {
        std::fprintf(stderr, "troka_shots: %s ran out of frames\n", s.name);
        ++failures;
    }
    harness::cleanUp();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: troka_shots OUTDIR [--all]\n");
        return 2;
    }
    char* dir = realpath(argv[1], nullptr);
    if (!dir) {
        std::perror(argv[1]);
        return 2;
    }
    outDir = dir;
    std::free(dir);
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);

    runShot({"readme", entry<readmeGame>, readmeScript, 30000});
    bool all = argc > 2 && std::string(argv[2]) == "--all";
    for (const Shot& s : all ? allShots() : onlineShots()) runShot(s);
    return failures ? 1 : 0;
}
