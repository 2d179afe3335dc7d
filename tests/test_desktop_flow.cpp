// The desktop's window at work on the running game: the focus and the quit request.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/savefile.h"
#include "app/startup.h"
#include "engine/gamestate.h"
#include "modes/challenges.h"
#include "modes/modes.h"
#include "modes/results.h"
#include "modes/tutorial.h"
#include "platform/paths.h"
#include "platform/platform.h"
#include "scenario.h"
#include "ui/dialogs.h"
#include "ui/menuloop.h"
#include "ui/menus.h"
#include "ui/screens.h"

namespace fs = std::filesystem;

namespace {

// Runs the real game with the desktop hook on and checks what the window does to it: a lost focus,
// a request to quit, and a start from an installed prefix. An entry function brings up one screen,
// while a callback called with the frame number waits until that screen is ready and then sends
// the event. How the run ended, the count of save writes and the lines of the save file then tell
// what happened. The hook, the counters and the game state are global, so table-driven tests clean
// up and make a new work folder for each row.
struct Desktop : ScenarioTest {
    void SetUp() override {
        ScenarioTest::SetUp();
        platform::testHooks.desktop = true;
    }
};

// The tests take a game as begun once its start time equals the test clock. This says nothing
// about which screen is in front, so the pause row below adds its own conditions.
bool playing() { return gs.startSeconds == platform::testHooks.seconds; }

// Opens one dialog directly after start-up. If the dialog returns, finish ends the run as
// Finished, so a quit that merely closed the screen would not pass for ProgramQuit. The entries
// below work the same way.
void yesNoEntry() {
    startUp();
    askYesNo("Explode 75 Troka");
    harness::finish();
}
void okEntry() {
    startUp();
    showOk("Explode 75 Troka");
    harness::finish();
}
void resultsEntry() {
    startUp();
    showResults(OutcomeStatistics);
    harness::finish();
}
// The credits are reached through the results screen, with each challenge marked Completed first.
// The test's callback still has to tap through the panel and the congratulation box.
void creditsEntry() {
    startUp();
    for (int32_t& l : challengeProgress) l = Completed;
    showResults(25);
    harness::finish();
}
void tutorialEntry() {
    startUp();
    runTutorial();
    harness::finish();
}
void introEntry() {
    startUp();
    showIntro();
    harness::finish();
}
void highScoresEntry() {
    startUp();
    showHighScores();
    harness::finish();
}

// Both corners belong to the area, hence the + 1. The credits check from 100,2 to 220,18 covers
// 121 by 17, or 2057 pixels, from which those that are not white are taken away.
int whitePixels(int x1, int y1, int x2, int y2) {
    return (x2 - x1 + 1) * (y2 - y1 + 1) - harness::countNot(x1, y1, x2, y2, harness::rgb(255, 255, 255));
}

// Losing the focus pauses a game as START does, and nothing else.
TEST_F(Desktop, FocusLossPausesPlayOnly) {
    struct Case {
        const char* name;
        void (*entry)();
        Uint8 state;        // what was lost
        bool (*ready)(uint64_t frame);
        bool pauses;
    };
    // The third row loses only the mouse focus, which must not pause although a game is running.
    // The rows outside play lose the input focus and must stay as they are.
    const Case cases[] = {
        {"play", harness::freePlayEntry, SDL_APPINPUTFOCUS, [](uint64_t) { return playing(); }, true},
        {"play, minimised", harness::freePlayEntry, SDL_APPACTIVE, [](uint64_t) { return playing(); }, true},
        {"play, only the mouse left", harness::freePlayEntry, SDL_APPMOUSEFOCUS, [](uint64_t) { return playing(); },
         false},
        {"main menu", harness::menuEntry, SDL_APPINPUTFOCUS, [](uint64_t f) { return f > 5; }, false},
        {"dialog", yesNoEntry, SDL_APPINPUTFOCUS, [](uint64_t f) { return f > 2; }, false},
        {"results panel", resultsEntry, SDL_APPINPUTFOCUS, [](uint64_t f) { return f > 2; }, false},
        {"tutorial", tutorialEntry, SDL_APPINPUTFOCUS, [](uint64_t f) { return f > 40; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        harness::cleanUp();
        harness::makeWorkDir();
        platform::testHooks.desktop = true;
        // Zero also means that the focus has not been lost yet, and the check after the run uses
        // it to catch a screen that never became ready.
        uint64_t lostAt = 0;
        int writesBefore = 0;
        bool paused = false;
        harness::RunEnd end = harness::run(
            [&](uint64_t frame) {
                if (!lostAt && c.ready(frame)) {
                    lostAt = frame;
                    writesBefore = saveWriteCount;
                    harness::focusEvent(true, SDL_APPINPUTFOCUS);  // a gain means nothing
                    harness::focusEvent(false, c.state);
                } else if (lostAt && menus.page == PausePage && menuLoopDepth == 1) {
                    paused = true;
                    harness::finish();
                } else if (lostAt && frame == lostAt + 40) {
                    harness::finish();
                }
            },
            2000, c.entry);
        EXPECT_EQ(end, harness::Finished);
        ASSERT_NE(lostAt, 0u);
        EXPECT_EQ(paused, c.pauses);
        // Pausing stores the save; elsewhere nothing is written.
        EXPECT_EQ(saveWriteCount, writesBefore + (c.pauses ? 1 : 0));
        // The loss must not have moved the player either: the menu is still on its main page and
        // the tutorial on its first.
        if (!c.pauses) {
            EXPECT_EQ(menus.page, MainPage);
            EXPECT_EQ(tutorialPageIndex, 0);
        }
    }
}

// The close button or a signal ends the game from every screen at once,
// storing the settings and records first.
TEST_F(Desktop, QuitRequestEndsEveryScreenAndSaves) {
    enum Trigger { CloseButton, Interrupt, Terminate };
    struct Case {
        const char* name;
        void (*entry)();
        const char* missingFile;  // taken away before the start
        Trigger trigger;
        bool (*ready)(uint64_t frame);
        bool saves;
    };
    // The ready functions are plain function pointers, so their lambdas cannot capture. A static
    // variable is reachable without capturing, but keeps its value between rows and has to be
    // reset for each.
    static int phase;
    const Case cases[] = {
        {"main menu", harness::menuEntry, nullptr, CloseButton, [](uint64_t f) { return f > 5; }, true},
        {"main menu, SIGTERM", harness::menuEntry, nullptr, Terminate, [](uint64_t f) { return f > 5; }, true},
        {"main menu, SIGINT", harness::menuEntry, nullptr, Interrupt, [](uint64_t f) { return f > 5; }, true},
        {"options page", harness::menuEntry, nullptr, CloseButton,
         [](uint64_t f) {
             if (f == 3) {
                 menus.item = 3;  // "Options"
                 harness::tap(BtnA);
             }
             return f > 30 && menus.page == OptionsPage;
         },
         true},
        {"play", harness::freePlayEntry, nullptr, CloseButton, [](uint64_t) { return playing(); }, true},
        {"play, SIGTERM", harness::freePlayEntry, nullptr, Terminate, [](uint64_t) { return playing(); }, true},
        {"pause page", harness::freePlayEntry, nullptr, CloseButton,
         [](uint64_t) {
             // START is tapped once, when play begins, and phase goes to 1. It then rises only on
             // frames where the pause page is open: 2, 3, 4, 5. The quit therefore comes on the
             // fourth such frame, with the page settled.
             if (playing() && phase == 0) {
                 harness::tap(BtnStart);
                 phase = 1;
             }
             return menus.page == PausePage && menuLoopDepth == 1 && ++phase > 4;
         },
         true},
        {"yes/no dialog", yesNoEntry, nullptr, CloseButton, [](uint64_t f) { return f > 2; }, true},
        {"ok dialog", okEntry, nullptr, CloseButton, [](uint64_t f) { return f > 2; }, true},
        {"results panel", resultsEntry, nullptr, CloseButton, [](uint64_t f) { return f > 2; }, true},
        {"credits", creditsEntry, nullptr, CloseButton,
         [](uint64_t f) {
             if (f == 2) {
                 harness::tap(BtnA);  // leaves the panel
                 harness::tap(BtnA);  // the congratulation box
             }
             // Waits for white in the top band of the screen as well as for the frame count, so
             // that the quit arrives while credits are showing and not during the boxes before
             // them.
             return f > 60 && whitePixels(100, 2, 220, 18) > 10;
         },
         true},
        {"tutorial", tutorialEntry, nullptr, CloseButton, [](uint64_t f) { return f > 40; }, true},
        {"intro", introEntry, nullptr, CloseButton, [](uint64_t f) { return f == 10; }, true},
        {"challenge grid", harness::gridEntry, nullptr, CloseButton, [](uint64_t f) { return f > 20; }, true},
        {"high scores", highScoresEntry, nullptr, CloseButton, [](uint64_t f) { return f > 20; }, true},
        {"fatal screen", harness::startUpEntry, "5.png", CloseButton, [](uint64_t f) { return f > 2; }, true},
        // Nothing was read yet, so there is nothing to store.
        {"fatal screen before the save is read", harness::startUpEntry, "1.ttf", CloseButton,
         [](uint64_t f) { return f > 2; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        harness::cleanUp();
        harness::makeWorkDir();
        platform::testHooks.desktop = true;
        if (c.missingFile) harness::removeDataFile(c.missingFile);
        std::vector<std::string> saveBefore = harness::readSaveLines();
        phase = 0;
        uint64_t quitAt = 0, lastFrame = 0;
        int writes = 0;
        ::testing::internal::CaptureStderr();
        harness::RunEnd end = harness::run(
            [&](uint64_t frame) {
                // Noted before the early return, so that a frame run after the quit request would
                // still be seen.
                lastFrame = frame;
                if (quitAt || !c.ready(frame)) return;
                quitAt = frame;
                // Entering play or the pause page may already have stored the save, so the one
                // expected write is counted from here.
                writes = saveWriteCount;
                records.mostSetsInShot = 4321;  // only a write from here on stores it
                if (c.trigger == CloseButton) harness::quitEvent();
                if (c.trigger == Interrupt) std::raise(SIGINT);
                if (c.trigger == Terminate) std::raise(SIGTERM);
            },
            3000, c.entry);
        ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(end, harness::ProgramQuit);
        ASSERT_NE(quitAt, 0u);
        EXPECT_EQ(lastFrame, quitAt);  // not one more frame
        std::vector<std::string> saved = harness::readSaveLines();
        if (c.saves) {
            EXPECT_EQ(saveWriteCount, writes + 1);
            ASSERT_EQ(saved.size(), 38u);
            EXPECT_EQ(saved[9 - 1], "4321");
        } else {
            // Zero writes and identical lines together show that the save on disk was not replaced
            // by values that had never been loaded.
            EXPECT_EQ(saveWriteCount, 0);
            EXPECT_EQ(saved, saveBefore);
        }
    }
}

// An unfinished game is dropped: no results, no Relative Timer record.
TEST_F(Desktop, QuitDuringAGameDropsIt) {
    // A value put here beforehand shows whether a results screen has set a new outcome.
    lastResultOutcome = -99;
    harness::RunEnd end = harness::run(
        [&](uint64_t) {
            // Waiting for the live timer as well makes sure the timed game is really under way
            // when the request comes.
            if (playing() && platform::liveTimers() == 1) {
                gs.creditedTime = 500;
                harness::quitEvent();
            }
        },
        2000, [] {
            startUp();
            startRelativeTimer();
            harness::finish();
        });
    EXPECT_EQ(end, harness::ProgramQuit);
    EXPECT_EQ(lastResultOutcome, -99);  // no results screen was shown
    EXPECT_EQ(saveWriteCount, 1);
    EXPECT_EQ(harness::readSaveLines().at(7 - 1), "0");
}

// Installed: the data comes from the prefix, the first save lands in the
// player's folder, and the folder it was started from is left alone.
TEST_F(Desktop, InstalledGameStartsFromAnyFolder) {
    // The same start runs in both layouts, so each check below states what differs between them or
    // what must hold for both.
    for (bool installed : {false, true}) {
        SCOPED_TRACE(installed ? "installed" : "handheld layout");
        harness::cleanUp();
        fs::path work = harness::makeWorkDir();
        // The handheld start removes this file from the working folder, while the installed one
        // must leave it. The check after the run therefore expects it to exist exactly when
        // installed is true.
        std::ofstream("music.raw") << "x";
        if (installed) {
            // Moving data/ away leaves nothing in the working folder that could pass for the
            // handheld layout. The shipped save becomes the initial one, so the player starts
            // without a save of their own.
            fs::rename(work / "data", work / "share");
            fs::rename(work / "share" / platform::SaveFileName, work / "share" / platform::InitialSaveName);
            fs::create_directory(work / "home");
            std::string share = (work / "share").string(), home = (work / "home").string();
            platform::LocationInput in;
            in.home = home.c_str();
            in.installed[0] = share.c_str();
            platform::setLocations(platform::resolveLocations(in));
        }
        ASSERT_EQ(harness::run([](uint64_t) {}, 100, harness::startUpEntry), harness::Finished);
        EXPECT_NE(assets.blokImages[5], nullptr);
        EXPECT_EQ(challengeProgress[0], Open);
        EXPECT_EQ(fs::exists("music.raw"), installed);
        // Start-up alone is not relied on to store anything; this write has to create the folders
        // below the empty home by itself.
        writeSaveFile();
        fs::path save = installed ? work / "home/.local/share/troka" / platform::SaveFileName
                                  : work / "data" / platform::SaveFileName;
        EXPECT_TRUE(fs::exists(save));
        if (installed) {
            EXPECT_FALSE(fs::exists(work / "share" / platform::SaveFileName));
        }
    }
}

}  // namespace
