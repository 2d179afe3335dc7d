// The menu tree and the menu loop's logic, without running the loop.
#include <gtest/gtest.h>

#include <SDL_mixer.h>
#include <SDL_ttf.h>
#include <cstring>
#include <string>
#include <vector>

#include "app/savefile.h"
#include "app/startup.h"
#include "harness.h"
#include "platform/platform.h"
#include "ui/draw.h"
#include "ui/menuloop.h"
#include "ui/menus.h"

namespace {

// A temporary working directory (actions may write the save file), the real
// font for measuring, the mixer open (the volume items apply at once), no
// screen, and frame waits that return at once.
struct MenuLogic : ::testing::Test {
    // The order matters. The font is opened by a relative path, so the working directory comes
    // first. buildMenus comes last because the measured items take their width from the large
    // font. A failed ASSERT here ends SetUp and gtest skips the test body, but TearDown still
    // runs.
    void SetUp() override {
        harness::makeWorkDir();
        platform::testHooks.active = true;
        ASSERT_EQ(SDL_Init(SDL_INIT_AUDIO), 0);
        ASSERT_EQ(Mix_OpenAudio(22050, AUDIO_S16LSB, 2, 256), 0);
        // The font library stays up between tests in one process, so it is started just when it is
        // not running yet.
        if (!TTF_WasInit()) TTF_Init();
        assets.fontLarge = TTF_OpenFont("data/1.ttf", 18);
        ASSERT_NE(assets.fontLarge, nullptr);
        buildMenus();
    }
    void TearDown() override { harness::cleanUp(); }

    // Returns a reference, so a test can put a value straight into the tree, past the item's
    // range. The index may lie beyond lastIndex: the slots behind it exist and are checked too.
    MenuItem& item(int page, int i) { return menus.pages[page].items[i]; }
};

TEST_F(MenuLogic, PagesHoldTheirItemsInOrder) {
    struct Page {
        MenuPage page;
        int lastIndex;
        const char* labels[7];
        // Row i is expected at top + step * i. The sixth row of a normal page is at 70 + 24 * 5 =
        // 190, and the seventh of the online page at 64 + 21 * 6 = 190 as well.
        int top, step;  // where the items are, one under the other
    } pages[] = {
        {MainPage, 5, {"Single Player", "Multi-Player", "High Scores", "Options", "Quit", "Online", "Item"}, 70, 24},
        {SinglePlayerPage, 4, {"Challenge Mode", "Timer Mode", "No-Miss Mode", "FreePlay", "Tutorial", "Item", "Item"}, 70, 24},
        {ChallengeNumberPage, 3, {"Level: ", "File 2", "File 3", "File 4", "Item", "Item", "Item"}, 70, 24},
        {TimerPage, 1, {"Fixed Timer", "Relative Timer", "Item", "Item", "Item", "Item", "Item"}, 70, 24},
        {MultiPlayerPage, 4, {"Players: ", "Turn Limit: ", "Computers: ", "Skill: ", "Start!", "Item", "Item"}, 70, 24},
        {OptionsPage, 5, {"Blok Speed: ", "Blok Set: ", "Volume: ", "Save Settings", "Reset Settings", "Controls", "Item"}, 70, 24},
        {PausePage, 4, {"Return to Game", "Reset Game", "Options", "Quit to Menu", "Show Hint", "Quit Troka", "Item"}, 70, 24},
        // Seven items, closer together, the last clear of the status line.
        {OnlinePage, 6, {"Daily", "Record Boards", "Create Game", "Join Game", "My Games", "Play Now", "Server"}, 64, 21},
    };
    for (const Page& p : pages) {
        SCOPED_TRACE(p.page);
        EXPECT_EQ(menus.pages[p.page].lastIndex, p.lastIndex);
        // Runs over all seven slots instead of stopping at lastIndex, so hidden and left-over
        // items are compared as well.
        for (int i = 0; i < 7; ++i) {
            EXPECT_STREQ(item(p.page, i).label, p.labels[i]) << "item " << i;
            // A slot still called "Item" was not set up and has no place in the column, so its y
            // is left out.
            if (std::strcmp(p.labels[i], "Item") != 0) {
                EXPECT_EQ(item(p.page, i).y, p.top + p.step * i);
            }
        }
    }
    // Left-over slots and unused pages keep the defaults.
    EXPECT_EQ(item(TimerPage, 2).action, menuNoAction);
    EXPECT_EQ(item(TimerPage, 2).x, 0);
    EXPECT_EQ(item(TimerPage, 2).width, 0);
    // Pages 8 and 9 are not in the table above. They must exist with their default contents.
    EXPECT_EQ(menus.pages[8].lastIndex, 0);
    EXPECT_STREQ(menus.pages[9].items[0].label, "Item");
    // The hidden last pause item leaves the program; it lies beyond lastIndex.
    EXPECT_EQ(item(PausePage, 5).action, (MenuAction)quitProgram);
    EXPECT_EQ(item(PausePage, 5).y, 190);
}

TEST_F(MenuLogic, FixedAndMeasuredPositions) {
    // An item either has a fixed place or is measured with a given text. For measured items x and
    // width in the table are unused zeros.
    struct Case {
        MenuPage page;
        int index;
        const char* measure;  // null: fixed x and width below
        int x, width;
    } cases[] = {
        {MainPage, 0, nullptr, 100, 120},
        {MainPage, 4, nullptr, 141, 38},
        {SinglePlayerPage, 1, nullptr, 112, 95},
        {SinglePlayerPage, 0, "Challenge Mode", 0, 0},
        {ChallengeNumberPage, 2, nullptr, 131, 57},
        {TimerPage, 1, nullptr, 96, 128},
        {MultiPlayerPage, 0, nullptr, 112, 95},
        {MultiPlayerPage, 1, "Turn Limit:   ", 0, 0},
        {MultiPlayerPage, 2, "Computers:  ", 0, 0},
        {MultiPlayerPage, 3, "Skill: Normal", 0, 0},
        {MultiPlayerPage, 4, "Start !", 0, 0},
        {OptionsPage, 1, "Blok Set:  ", 0, 0},
        {OptionsPage, 2, "Volume:    ", 0, 0},
        {OptionsPage, 4, "Reset Settings", 0, 0},
        {PausePage, 4, "Show Hint", 0, 0},
        {PausePage, 5, "Quit Troka", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(item(c.page, c.index).label);
        const MenuItem& it = item(c.page, c.index);
        // The fixed pairs follow the same centring on a 320 pixel wide screen: a width of 38 gives
        // (320 - 38) / 2 = 141, and 95 gives 112 because the integer division drops the half.
        if (c.measure) {
            int w = textWidthLarge(c.measure);
            // Guards the comparison below: a failed measurement that gave 0 on both sides would
            // otherwise look like a match.
            ASSERT_GT(w, 0);
            EXPECT_EQ(it.width, w);
            EXPECT_EQ(it.x, (320 - w) / 2);
        } else {
            EXPECT_EQ(it.x, c.x);
            EXPECT_EQ(it.width, c.width);
        }
    }
    // The longer measuring text really is longer than the label.
    EXPECT_GT(item(MultiPlayerPage, 1).width, textWidthLarge("Turn Limit: "));
}

TEST_F(MenuLogic, ValueItemsStartWithTheirRanges) {
    // Computers ends at 2 here because Players starts at 2. Its upper limit moves with the number
    // of players, as the stepping tests show.
    struct Case {
        MenuPage page;
        int index, value, min, max;
    } cases[] = {
        {ChallengeNumberPage, 0, 1, 1, 25}, {MultiPlayerPage, 0, 2, 2, 6},
        {MultiPlayerPage, 1, 20, 2, 50},    {MultiPlayerPage, 2, 0, 0, 2},
        {MultiPlayerPage, 3, 1, 0, 3},      {OptionsPage, 0, 1, 1, 3},
        {OptionsPage, 1, 1, 1, 2},          {OptionsPage, 2, 90, 0, 128},
    };
    for (const Case& c : cases) {
        const MenuItem& it = item(c.page, c.index);
        SCOPED_TRACE(it.label);
        EXPECT_EQ(it.showValue, 1);
        EXPECT_EQ(it.value, c.value);
        EXPECT_EQ(it.min, c.min);
        EXPECT_EQ(it.max, c.max);
    }
    // Plain entries carry a value field too, but showValue 0 keeps it out of the drawn text.
    EXPECT_EQ(item(MultiPlayerPage, 4).showValue, 0);
    EXPECT_EQ(item(OptionsPage, 3).showValue, 0);
}

TEST_F(MenuLogic, SteppingWrapsBothWays) {
    struct Case {
        MenuPage page;
        int index, start, d, expected;
    } cases[] = {
        {MultiPlayerPage, 0, 6, +1, 2},      // Players 6 -> 2
        {MultiPlayerPage, 0, 2, -1, 6},
        {MultiPlayerPage, 1, 2, -1, 50},     // Turn Limit 2 -> 50
        {MultiPlayerPage, 1, 20, +1, 21},
        {ChallengeNumberPage, 0, 25, +1, 1},
        {OptionsPage, 2, 200, +1, 0},        // above max wraps to min, either way
        {OptionsPage, 2, 200, -1, 0},
        {OptionsPage, 2, 0, -1, 128},
        {OptionsPage, 2, 90, -1, 89},
        {MultiPlayerPage, 4, 7, +1, 7},      // plain entries keep their value
        {MultiPlayerPage, 2, 6, +1, 0},      // Computers 0..players (6 by now)
        {MultiPlayerPage, 3, 2, +1, 3},      // Skill Hard -> Expert
        {MultiPlayerPage, 3, 3, +1, 0},      // Expert -> Easy
    };
    // The cases share one menu tree, so their order counts. The second row leaves Players at 6,
    // and the Computers row needs that to wrap from 6 to 0. Moving it further up would change its
    // limit.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(item(c.page, c.index).label) + " from " + std::to_string(c.start));
        menus.page = c.page;
        menus.item = c.index;
        // Written directly, so a start value may lie outside the range, as 200 does for a volume
        // that ends at 128.
        item(c.page, c.index).value = c.start;
        stepCurrentItem(c.d);
        EXPECT_EQ(item(c.page, c.index).value, c.expected);
    }
}

TEST_F(MenuLogic, OnlyTheVolumeItemSetsTheVolume) {
    // A Volume item behind a change made in play must not undo it.
    item(OptionsPage, 2).value = 37;
    // Differs from the 37 in the item on purpose. If a step on another page copied the Volume item
    // into the settings, the check below would find 37 instead of 100.
    settings.volume = 100;
    menus.page = MultiPlayerPage;
    menus.item = 0;
    stepCurrentItem(+1);
    EXPECT_EQ(settings.volume, 100);
    // Fewer players take the surplus computers with them.
    item(MultiPlayerPage, 0).value = 5;
    // Five players and five computers, then one player fewer: Players goes to 4, so the limit of
    // Computers and its value both have to come down to 4.
    item(MultiPlayerPage, 2).value = 5;
    stepCurrentItem(-1);
    EXPECT_EQ(item(MultiPlayerPage, 2).value, 4);
    EXPECT_EQ(item(MultiPlayerPage, 2).max, 4);

    menus.page = OptionsPage;
    menus.item = 2;
    // The step starts from the item's own 37, not from the 100 in the settings, so the result is
    // 38.
    stepCurrentItem(+1);
    EXPECT_EQ(settings.volume, 38);
}

TEST_F(MenuLogic, BackStepOfEachPage) {
    struct Case {
        MenuPage from;
        bool fromPause;
        MenuPage to;
    } cases[] = {
        {SinglePlayerPage, false, MainPage},
        {MultiPlayerPage, false, MainPage},
        {ChallengeNumberPage, false, SinglePlayerPage},
        {TimerPage, false, SinglePlayerPage},
        {OptionsPage, false, MainPage},
        {OptionsPage, true, PausePage},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + (c.fromPause ? " from pause" : ""));
        // Starts on item 1 so that the return to item 0 can be seen.
        menus.page = c.from;
        menus.item = 1;
        menus.optionsFromPause = c.fromPause;
        // The count is taken just before the step, since going back must not write the save file
        // and earlier cases should not matter.
        int writes = saveWriteCount;
        backStep();
        EXPECT_EQ(menus.page, c.to);
        EXPECT_EQ(menus.item, 0);
        EXPECT_EQ(menus.optionsFromPause, 0);
        EXPECT_EQ(saveWriteCount, writes);
    }
}

// The settings are the options: the page shows them when it opens, whatever
// its items held, and a step sets them at once.
TEST_F(MenuLogic, TheOptionsPageShowsAndSetsTheSettings) {
    settings.blokSpeedStep = 4;
    settings.blokSet = 2;
    settings.volume = 55;
    // The items start with values that disagree with the settings, so the page can pass just by
    // reading the settings when it opens.
    item(OptionsPage, 0).value = 3;
    item(OptionsPage, 1).value = 1;
    item(OptionsPage, 2).value = 9;
    menus.page = MainPage;
    openOptionsPage();
    // The Blok Speed item holds a position, not the speed itself: speed step 4 is item value 2,
    // and 8 is item value 3.
    EXPECT_EQ(item(OptionsPage, 0).value, 2);
    EXPECT_EQ(item(OptionsPage, 1).value, 2);
    EXPECT_EQ(item(OptionsPage, 2).value, 55);

    menus.item = 0;
    // Moves the item from 2 to 3, which sets the speed step to 8 without waiting for the page to
    // be left.
    stepCurrentItem(1);
    EXPECT_EQ(settings.blokSpeedStep, 8);
    menus.item = 2;
    stepCurrentItem(-1);
    EXPECT_EQ(settings.volume, 54);
    // Leaving has nothing left to apply or write.
    int writes = saveWriteCount;
    backStep();
    EXPECT_EQ(saveWriteCount, writes);
    EXPECT_EQ(settings.blokSpeedStep, 8);
    EXPECT_EQ(settings.blokSet, 2);
    EXPECT_EQ(settings.volume, 54);
}

TEST_F(MenuLogic, OptionsFromThePauseReturnThere) {
    // Both ways out, saving and stepping back, must read the same note of who opened the page.
    struct Case {
        MenuPage opener;
        void (*leave)();
        MenuPage back;
    } cases[] = {
        {PausePage, saveSettingsAction, PausePage},
        {PausePage, backStep, PausePage},
        {MainPage, saveSettingsAction, MainPage},
        {MainPage, backStep, MainPage},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.opener);
        // The opener has to be the current page before openOptionsPage runs, because the way back
        // is decided from it.
        menus.page = c.opener;
        menus.item = 2;
        openOptionsPage();
        EXPECT_EQ(menus.page, OptionsPage);
        EXPECT_EQ(menus.item, 0);
        c.leave();
        EXPECT_EQ(menus.page, c.back);
        EXPECT_EQ(menus.item, 0);
        EXPECT_EQ(menus.optionsFromPause, 0);
    }
}

TEST_F(MenuLogic, StaleFlagDoesNotSendMainMenuOptionsToThePause) {
    // A pause that ended by the quit event while the options were open.
    menus.optionsFromPause = 1;
    menus.page = MainPage;
    // Opening from the main page has to overwrite the old flag. With it still set, backStep would
    // lead to the pause page.
    openOptionsPage();
    backStep();
    EXPECT_EQ(menus.page, MainPage);
}

TEST_F(MenuLogic, SaveSettingsStoresTheSettings) {
    settings.volume = 64;
    settings.blokSpeedStep = 4;
    menus.page = OptionsPage;
    int writes = saveWriteCount;
    saveSettingsAction();
    EXPECT_EQ(saveWriteCount, writes + 1);
    std::vector<std::string> lines = harness::readSaveLines();
    // Stops the test before lines[3] is read from a file that is too short. Index 1 holds the
    // speed step and index 3 the volume.
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[1], "4");
    EXPECT_EQ(lines[3], "64");
}

TEST_F(MenuLogic, ResetSettingsChangesValuesOnly) {
    // The button volume is not one of the three options on the page, so the reset must leave this
    // 33 alone.
    settings.buttonVolume = 33;
    settings.blokSet = 2;
    item(OptionsPage, 0).value = 1;
    item(OptionsPage, 1).value = 2;
    item(OptionsPage, 2).value = 20;
    resetSettingsAction();
    EXPECT_EQ(settings.blokSpeedStep, 8);
    EXPECT_EQ(settings.volume, 128);
    EXPECT_EQ(settings.blokSet, 1);
    EXPECT_EQ(settings.buttonVolume, 33);
    // The reset brings the items along with the settings: speed step 8 appears as item value 3.
    EXPECT_EQ(item(OptionsPage, 0).value, 3);
    EXPECT_EQ(item(OptionsPage, 1).value, 1);
    EXPECT_EQ(item(OptionsPage, 2).value, 128);
    // The reset works in memory. Writing the file is left to other calls.
    EXPECT_EQ(saveWriteCount, 0);
}

TEST_F(MenuLogic, DrawingKeepsTheItemOnThePage) {
    struct Case {
        MenuPage page;
        // The timer page ends at index 1, so 2 is too far and goes to 0. The pause page ends at 4,
        // so -1 goes to 4. The third case is in range and stays.
        int item, expected;
    } cases[] = {{TimerPage, 2, 0}, {PausePage, -1, 4}, {MainPage, 4, 4}};
    for (const Case& c : cases) {
        menus.page = c.page;
        menus.item = c.item;
        // The correction of menus.item is a side effect of drawing and has to work with no screen
        // open.
        drawMenuPage();
        EXPECT_EQ(menus.item, c.expected) << c.page;
    }
}

// A 16-bit surface; drawMenuItem against the font rendered at (x, y + 6).
struct MenuItemText : MenuLogic {
    // Null until SetUp creates them. SDL_FreeSurface accepts null, so TearDown is fine even if a
    // surface could not be created.
    SDL_Surface* a = nullptr;
    SDL_Surface* b = nullptr;
    void SetUp() override {
        MenuLogic::SetUp();
        a = SDL_CreateRGBSurface(SDL_SWSURFACE, 320, 240, 16, 0xF800, 0x07E0, 0x001F, 0);
        b = SDL_CreateRGBSurface(SDL_SWSURFACE, 320, 240, 16, 0xF800, 0x07E0, 0x001F, 0);
    }
    void TearDown() override {
        SDL_FreeSurface(a);
        SDL_FreeSurface(b);
        MenuLogic::TearDown();
    }
    // Compares row by row through the pitch, as the bytes that pad a row are not picture data. A
    // row is 320 pixels of 2 bytes, hence 640.
    bool same() {
        for (int y = 0; y < 240; ++y)
            if (std::memcmp((Uint8*)a->pixels + y * a->pitch, (Uint8*)b->pixels + y * b->pitch, 640))
                return false;
        return true;
    }
};

TEST_F(MenuItemText, LabelThenValueAtSixBelowTheRow) {
    struct Case {
        MenuPage page;
        int index, value;
        const char* text;
    } cases[] = {
        {MultiPlayerPage, 0, 6, "Players: 6"},
        {MultiPlayerPage, 3, 2, "Skill: Hard"},
        {OptionsPage, 2, -12, "Volume: -12"},
        {MainPage, 3, 99, "Options"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // A copy, so the test value does not reach the menu tree.
        MenuItem it = item(c.page, c.index);
        // The number given to "Options" must not appear, because that item shows no value. Skill
        // turns 2 into the word "Hard", and a volume of -12 is drawn as it is.
        it.value = c.value;
        // Both surfaces start black for each case, or text from the case before would stay in the
        // comparison.
        SDL_FillRect(a, nullptr, 0);
        SDL_FillRect(b, nullptr, 0);
        drawMenuItem(a, it);
        SDL_Color white = {255, 255, 255, 0};
        SDL_Surface* t = TTF_RenderText_Blended(assets.fontLarge, c.text, white);
        ASSERT_NE(t, nullptr);
        // The blit uses just the position of this rectangle. Its size fields are ignored.
        SDL_Rect at = {(Sint16)it.x, (Sint16)(it.y + 6), 0, 0};
        SDL_BlitSurface(t, nullptr, b, &at);
        SDL_FreeSurface(t);
        EXPECT_TRUE(same());
    }
}

}  // namespace
