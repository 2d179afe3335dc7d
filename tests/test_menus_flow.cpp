// The menu loop run headless: start-up, then the main menu.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/savefile.h"
#include "app/startup.h"
#include "engine/gamestate.h"
#include "scenario.h"
#include "modes/challenges.h"
#include "modes/tutorial.h"
#include "platform/platform.h"
#include "ui/draw.h"
#include "ui/menuloop.h"
#include "ui/menus.h"

namespace {

using MenuFlow = ScenarioTest;

// Opaque pixels of picture file `path` that differ on screen at (x0, y0).
int mismatches(const char* path, int x0, int y0, int w, int h, int* opaque) {
    SDL_Surface* p = loadImage(path);
    // A picture that cannot be loaded gives -1, which fails a check for 0 as well as one for more
    // than 0. The opaque count is not touched in that case.
    if (!p) return -1;
    int bad = 0;
    *opaque = 0;
    SDL_LockSurface(p);
    // Stops at the picture's own edge or at w and h, whichever comes first. Callers pass 1000 by
    // 1000 to compare a whole picture.
    for (int y = 0; y < h && y < p->h; ++y) {
        for (int x = 0; x < w && x < p->w; ++x) {
            // Reads four bytes per pixel, so this works for 32-bit surfaces and would misread a
            // picture of another depth.
            Uint32 v = ((Uint32*)((Uint8*)p->pixels + y * p->pitch))[x];
            Uint8 r, g, b, a;
            SDL_GetRGBA(v, p->format, &r, &g, &b, &a);
            // Pixels that are partly or fully transparent show what is behind them, so their
            // colour on screen cannot be foretold.
            if (a != 255) continue;
            ++*opaque;
            bad += harness::pixel(x0 + x, y0 + y) != harness::rgb(r, g, b) ? 1 : 0;
        }
    }
    SDL_UnlockSurface(p);
    SDL_FreeSurface(p);
    return bad;
}

using harness::samePixels;

TEST_F(MenuFlow, HeldDownStepsAtOnceThenRepeatsAndWraps) {
    std::vector<int> items;
    harness::run(
        [&](uint64_t frame) {
            if (frame == 1) harness::press(BtnDown);
            // Recorded at the start of a frame, before the input sent in it takes effect. That is
            // why the first entry is still 0 although DOWN goes down in the same frame.
            if (frame >= 1) items.push_back(menus.item);
            if (frame == 18) harness::finish();
        },
        100, harness::menuEntry);
    // Entry n is the item pass n draws, before it reads its events: the press
    // steps in pass 1, the repeats in passes 9, 11, 13, 15 and 17 (wrapping).
    std::vector<int> expected = {0, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 0};
    // Eight passes lie between the press and the first repeat, then two between repeats. The main
    // page ends at index 5, so the sixth step goes back to 0.
    EXPECT_EQ(items, expected);
}

TEST_F(MenuFlow, StartOrTheQuitEventOnTheMainPageEndsTheProgram) {
    for (bool quitEvent : {false, true}) {
        SCOPED_TRACE(quitEvent ? "quit event" : "START");
        EXPECT_EQ(harness::run(
                      [&](uint64_t frame) {
                          if (frame != 1) return;
                          if (quitEvent)
                              harness::quitEvent();
                          else
                              harness::tap(BtnStart);
                      },
                      100, harness::menuEntry),
                  harness::ProgramQuit);
        // The end must come at once, not through the limit of 100 frames.
        EXPECT_LE(platform::frameCount, 2u);
        // The second run needs a fresh working directory and harness state, as the fixture's own
        // set-up happens once for both.
        harness::cleanUp();
        harness::makeWorkDir();
    }
}

TEST_F(MenuFlow, StartOnTimerPageShowsSinglePlayerWithFirstItem) {
    harness::run(
        [&](uint64_t frame) {
            if (frame == 1) {
                // With no backdrop elements left, the pixels read at the end show just the bar or
                // plain black.
                backdrop.count = 0;
                menus.page = TimerPage;
                menus.item = 1;
            }
            if (frame == 2) harness::tap(BtnStart);
            // Leaves 38 frames after START for the page change to finish, so the screen read below
            // shows the new page.
            if (frame == 40) harness::finish();
        },
        100, harness::menuEntry);
    EXPECT_EQ(menus.page, SinglePlayerPage);
    EXPECT_EQ(menus.item, 0);
    const MenuItem* items = menus.pages[SinglePlayerPage].items;
    Uint32 black = harness::rgb(0, 0, 0);
    // The highlight bar starts two pixels left of the label.
    EXPECT_NE(harness::pixel(items[0].x - 1, items[0].y + 4), black);
    // The same spot beside the second item is black, so the bar is on the first item and nowhere
    // near this one.
    EXPECT_EQ(harness::pixel(items[1].x - 1, items[1].y + 4), black);
}

TEST_F(MenuFlow, BlokSetSwapsThePicturesBeforeTheNextFrame) {
    // Shows that the callback got as far as the comparisons. Without it, a value that stayed at 1
    // would let the test pass with nothing checked.
    bool checked = false;
    harness::run(
        [&](uint64_t frame) {
            MenuItem& setItem = menus.pages[OptionsPage].items[1];
            if (frame == 1) {
                // A failed ASSERT leaves just this call of the lambda, not the test. The run goes
                // on to its frame limit, and the checked flag still reports the trouble.
                ASSERT_EQ(settings.blokSet, 1);
                backdrop.count = 0;
                menus.page = OptionsPage;
                menus.item = 1;
                harness::press(BtnRight);
                return;
            }
            // The first frame that sees the new value does the checks, so the pictures must have
            // been replaced in the same pass as the value.
            if (setItem.value != 2) return;
            harness::release(BtnRight);
            EXPECT_EQ(settings.blokSet, 2);
            int opaque = 0;
            EXPECT_EQ(mismatches("data/36.png", 103, 0, 1000, 1000, &opaque), 0) << "logo";
            // A picture with hardly any opaque pixels would match anything, so a fair number has
            // to be compared.
            EXPECT_GT(opaque, 100);
            // The logo of the first set must no longer fit. This proves that the two pictures
            // differ and the match above means something.
            EXPECT_GT(mismatches("data/1.png", 103, 0, 1000, 1000, &opaque), 0);
            const MenuItem& sel = setItem;
            EXPECT_EQ(mismatches("data/37.png", sel.x - 24, sel.y + 3, 22, 22, &opaque), 0);
            EXPECT_TRUE(samePixels(assets.pointerRight, "data/38.png"));
            EXPECT_TRUE(samePixels(assets.panelBackground, "data/43.png"));
            for (int k = 1; k <= 6; ++k) {
                // The six blok pictures of the second set are files 30 to 35: k = 1 gives 30 and k
                // = 6 gives 35.
                std::string path = "data/" + std::to_string(k + 29) + ".png";
                EXPECT_TRUE(samePixels(assets.blokImages[k - 1], path.c_str())) << path;
            }
            EXPECT_TRUE(samePixels(assets.doorLeft, "data/39.png"));
            EXPECT_TRUE(samePixels(assets.doorRight, "data/40.png"));
            EXPECT_TRUE(samePixels(assets.introPictureA, "data/41.png"));
            checked = true;
            harness::finish();
        },
        100, harness::menuEntry);
    EXPECT_TRUE(checked);
}

TEST_F(MenuFlow, EveryBlokSpeedStepRewritesTheSaveFile) {
    std::vector<int> values;
    int writesBefore = 0;
    harness::run(
        [&](uint64_t frame) {
            MenuItem& speed = menus.pages[OptionsPage].items[0];
            if (frame == 1) {
                menus.page = OptionsPage;
                menus.item = 0;
                // The page is entered by setting menus.page, so the setting is what fixes the
                // starting value: speed step 2 belongs to item value 1.
                settings.blokSpeedStep = 2;  // the page shows item 1
                writesBefore = saveWriteCount;
                values.push_back(1);
                harness::press(BtnRight);
                return;
            }
            // Reacts to a change of value, not to a frame number, so the test does not depend on
            // the repeat timing of the held button.
            if (speed.value != values.back()) {
                values.push_back(speed.value);
                std::vector<std::string> lines = harness::readSaveLines();
                ASSERT_GE(lines.size(), 2u);
                // The file stores the speed step, not the item value. It has to be up to date as
                // soon as the new value can be seen.
                EXPECT_EQ(lines[1], std::to_string(speedStepForItem(speed.value)));
            }
            if (values.size() == 5) {
                harness::release(BtnRight);
                harness::finish();
            }
        },
        100, harness::menuEntry);
    EXPECT_EQ(values, (std::vector<int>{1, 2, 3, 1, 2}));
    // Five recorded values are four steps, and each step writes the file once, including the one
    // that wraps from 3 to 1.
    EXPECT_EQ(saveWriteCount - writesBefore, 4);
}

TEST_F(MenuFlow, VolumeKeysHaveNoUpperLimitInTheMenu) {
    harness::run(
        [&](uint64_t frame) {
            if (frame == 1) {
                settings.volume = 126;
                harness::press(BtnVolUp);
            }
            if (frame == 4) harness::release(BtnVolUp);
            if (frame == 6) harness::finish();
        },
        100, harness::menuEntry);
    // The key adds 6 to 126 and goes past 128, the item's upper limit. The item must show 132 too.
    // Stepping it from there would wrap to 0, as for other values above the limit.
    EXPECT_EQ(settings.volume, 132);
    EXPECT_EQ(menus.pages[OptionsPage].items[2].value, 132);
}

// DOWN still held when the tutorial starts is let go during play; the menu
// the tutorial hands back to must not keep scrolling on its own.
TEST_F(MenuFlow, DirectionHeldIntoAGameDoesNotScrollTheMenuAfterIt) {
    int phase = 0, menuFrames = 0;
    std::vector<int> items;
    harness::run(
        [&](uint64_t frame) {
            if (frame == 1) {
                menus.page = SinglePlayerPage;
                menus.item = 3;  // the press steps on to Tutorial
                harness::press(BtnDown);
                harness::tap(BtnA);
                return;
            }
            // A tutorial text that is no longer empty is the sign that the tutorial has started.
            // DOWN is let go here, where the menu loop does not see it happen.
            if (phase == 0 && tutorialLine1[0] != 0) {
                harness::release(BtnDown);
                for (int i = 0; i < 4; ++i) harness::tap(BtnStart);
                phase = 1;
            }
            // Past the doors that bring the main page back.
            if (phase == 1 && tutorialLine1[0] == 0 && ++menuFrames > 30) {
                // Twelve frames in a row are enough to catch a repeat that is still running, since
                // repeats come two passes apart.
                items.push_back(menus.item);
                if (items.size() == 12) harness::finish();
            }
        },
        2000, harness::menuEntry);
    EXPECT_EQ(menus.page, MainPage);
    EXPECT_EQ(items, std::vector<int>(12, 0));
}

// The level page ignores lock states; only its first item reads the number.
TEST_F(MenuFlow, LevelPageItemsStartTheirChallenge) {
    struct Case {
        // Item 0 starts the level in its value, here 7. The other items start level 1 whatever
        // that value is.
        int item, expectedLevel;
    } cases[] = {{0, 7}, {1, 1}, {3, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        const char* goal = nullptr;
        harness::run(
            [&](uint64_t frame) {
                if (frame == 1) {
                    menus.page = ChallengeNumberPage;
                    menus.pages[ChallengeNumberPage].items[0].value = 7;
                    menus.item = c.item;
                    harness::tap(BtnA);
                }
                // The goal's Yes/No question is up: remember the goal, answer No.
                if (frame == 30) {
                    // Taken while the question is on screen, because leaving the level may change
                    // the text in gs.
                    goal = gs.goalText;
                    harness::tap(BtnX);
                }
                if (frame == 45) harness::finish();
            },
            100, harness::menuEntry);
        // The table counts from 0, so level 7 is entry 6. If the question did not come up, goal is
        // still null and the comparison fails without reading it.
        EXPECT_STREQ(goal, challenges[c.expectedLevel - 1].goalText);
        EXPECT_EQ(menuLoopDepth, 1);
        harness::cleanUp();
        harness::makeWorkDir();
        // The run ends from inside the menu loop and leaves the depth at 1. It is put back by hand
        // so that the next case counts from 0.
        menuLoopDepth = 0;
    }
}

// Menu -> Free Play -> pause -> "Quit to Menu", many times over: each round
// must come back to the same call depth.
TEST_F(MenuFlow, LongSessionKeepsTheCallDepthBounded) {
    const int rounds = harness::emulated() ? 5 : 25;
    int round = 0, phase = 0, settled = 0, maxDepth = 0;
    uint64_t phaseStart = 0;
    std::vector<const void*> stackMarks;
    harness::run(
        [&](uint64_t frame) {
            // The address of this local marks how deep the stack is when the callback runs.
            int probe = 0;
            if (menuLoopDepth > maxDepth) maxDepth = menuLoopDepth;
            // Asks for 25 frames in a row with the condition true, and one false frame starts the
            // count again. This waits out doors and page changes without knowing their length.
            auto steady = [&](bool condition) {
                settled = condition ? settled + 1 : 0;
                return settled >= 25;
            };
            switch (phase) {
                case 0:  // main menu
                    if (!steady(menuLoopDepth == 1 && menus.page == MainPage)) return;
                    // Taken at the same point of each round. The last visit adds one more mark, so
                    // 25 rounds give 26.
                    stackMarks.push_back(&probe);
                    if (round == rounds) harness::finish();
                    menus.item = 0;
                    harness::tap(BtnA);
                    break;
                case 1:  // single-player page
                    if (!steady(menus.page == SinglePlayerPage)) return;
                    menus.item = 3;  // FreePlay
                    harness::tap(BtnA);
                    phaseStart = frame;
                    break;
                case 2:  // playing
                    if (frame - phaseStart < 40) return;
                    harness::tap(BtnStart);
                    break;
                case 3:  // paused
                    // The pause menu runs its own loop inside the one that started the game, so
                    // the depth is 2 here and must fall back to 1 afterwards.
                    if (!steady(menuLoopDepth == 2 && menus.page == PausePage)) return;
                    menus.item = 3;  // Quit to Menu
                    harness::tap(BtnA);
                    ++round;
                    break;
            }
            // The next phase must collect its own 25 steady frames. The early returns above skip
            // this line while a phase is still waiting.
            settled = 0;
            phase = (phase + 1) % 4;
        },
        30000, harness::menuEntry);
    EXPECT_EQ(round, rounds);
    EXPECT_EQ(maxDepth, 2);
    ASSERT_EQ(stackMarks.size(), (size_t)rounds + 1);
    // Equal addresses mean that no call frames pile up from round to round, which the depth
    // counter alone could not show.
    for (const void* mark : stackMarks) EXPECT_EQ(mark, stackMarks[0]);
}

// VOLUP in play changes the volume (the pause stores it); nothing in the menus
// may set it back from an Options item that missed the change.
TEST_F(MenuFlow, VolumeChangedInPlayOutlivesTheMenus) {
    struct Case {
        const char* name;
        MenuPage page;
        int item;
        int button;  // held for a few frames
    } cases[] = {
        {"RIGHT on Players", MultiPlayerPage, 0, BtnRight},
        {"leaving Options", OptionsPage, 0, BtnStart},
        {"Save Settings", OptionsPage, 3, BtnA},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int phase = 0;
        uint64_t since = 0;
        int32_t paused = -1;
        std::string stored;
        harness::run(
            [&](uint64_t frame) {
                // Notes the frame in which a phase begins, so the times in the cases below count
                // from there.
                auto next = [&] {
                    ++phase;
                    since = frame;
                };
                uint64_t in = frame - since;
                switch (phase) {
                    case 0:
                        menus.page = SinglePlayerPage;
                        menus.item = 3;  // FreePlay
                        harness::tap(BtnA);
                        next();
                        break;
                    case 1:  // playing
                        if (in == 30) harness::press(BtnVolUp);
                        if (in == 50) harness::release(BtnVolUp);
                        if (in == 55) {
                            harness::tap(BtnStart);
                            next();
                        }
                        break;
                    case 2:  // paused: Quit to Menu
                        if (menus.page != PausePage || in < 20) break;
                        paused = settings.volume;
                        // The fourth line of the file is the volume. It is read while the pause
                        // menu is up, as the pause itself must have stored the change.
                        stored = harness::readSaveLines().at(3);
                        menus.item = 3;
                        harness::tap(BtnA);
                        next();
                        break;
                    case 3:
                        if (menus.page != MainPage || in < 20) break;
                        menus.page = c.page;
                        menus.item = c.item;
                        // The page is set directly, without openOptionsPage, so the flag that says
                        // where to return has to be cleared here.
                        menus.optionsFromPause = 0;
                        harness::press(c.button);
                        next();
                        break;
                    case 4:
                        if (in == 4) harness::release(c.button);
                        if (in == 30) harness::finish();
                        break;
                }
            },
            2000, harness::menuEntry);
        EXPECT_EQ(phase, 4);
        EXPECT_GT(paused, 100);
        EXPECT_EQ(stored, std::to_string(paused));
        EXPECT_EQ(settings.volume, paused);
        // Checks the item as well as the setting: an old value in the item would undo the change
        // at the next step on it.
        EXPECT_EQ(menus.pages[OptionsPage].items[2].value, paused);
        harness::cleanUp();
        harness::makeWorkDir();
    }
}

}  // namespace
