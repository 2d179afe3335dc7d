#include <gtest/gtest.h>

#include <SDL_image.h>
#include <string>
#include <vector>

#include "app/savefile.h"
#include "app/startup.h"
#include "scenario.h"
#include "platform/paths.h"
#include "platform/platform.h"
#include "ui/dialogs.h"
#include "ui/draw.h"
#include "ui/menus.h"

namespace {

struct StartUp : ScenarioTest {

    // Save file with the given blok set, otherwise the shipped defaults.
    void useBlokSet(int set) {
        std::vector<std::string> lines = harness::readSaveLines();
        ASSERT_EQ(lines.size(), 38u);
        lines[2] = std::to_string(set);
        harness::writeSaveLines(lines);
    }

    // Pixels of a picture file blitted onto a black 16-bit surface like the screen.
    SDL_Surface* onBlack(const char* path) {
        SDL_Surface* picture = loadImage(path);
        EXPECT_NE(picture, nullptr) << path;
        SDL_Surface* out = SDL_CreateRGBSurface(SDL_SWSURFACE, 320, 240, 16, harness::screen()->format->Rmask,
                                                harness::screen()->format->Gmask,
                                                harness::screen()->format->Bmask, 0);
        SDL_FillRect(out, nullptr, 0);
        blitWhole(picture, out, 103, 0);
        SDL_FreeSurface(picture);
        return out;
    }

    int sameAsScreen(SDL_Surface* ref, int x1, int y1, int x2, int y2) {
        int same = 0;
        for (int y = y1; y <= y2; ++y)
            for (int x = x1; x <= x2; ++x)
                same += ((Uint16*)((Uint8*)ref->pixels + y * ref->pitch))[x] == harness::pixel(x, y);
        return same;
    }
};

TEST_F(StartUp, LeavesTheLoadingScreenUpWithEverythingLoaded) {
    ASSERT_EQ(harness::run([](uint64_t) {}, 100, harness::startUpEntry), harness::Finished);
    ASSERT_NE(assets.logo, nullptr);
    int h = assets.logo->h;
    Uint32 black = harness::rgb(0, 0, 0);
    // Logo, the notice and "Loading..." are drawn; the margins stay black.
    EXPECT_GT(harness::countNot(103, 0, 216, h - 1, black), 200);
    for (int line = 0; line < 6; ++line)
        EXPECT_GT(harness::countNot(30, h + 20 * line + 2, 290, h + 20 * line + 18, black), 20) << line;
    EXPECT_GT(harness::countNot(130, h + 142, 200, h + 158, black), 20);
    EXPECT_EQ(harness::countNot(0, h + 162, 319, 239, black), 0);
    EXPECT_EQ(harness::countNot(0, 0, 20, 239, black), 0);

    EXPECT_EQ(assets.trackCount, 5);
    for (SDL_Surface* b : assets.blokImages) ASSERT_NE(b, nullptr);
    for (SDL_Surface* f : assets.explosionFrames) ASSERT_NE(f, nullptr);
    EXPECT_GE(backdrop.count, 100);
    EXPECT_LE(backdrop.count, 399);
    EXPECT_EQ(backdrop.width, 320);  // back to full screen after the first board
    EXPECT_EQ(palette.red, harness::rgb(255, 0, 0));
    EXPECT_EQ(palette.kind[4], harness::rgb(0, 0, 160));
}

TEST_F(StartUp, SecondSetShowsTheFirstLogoWhileLoadingOnly) {
    useBlokSet(2);
    ASSERT_EQ(harness::run([](uint64_t) {}, 100, harness::startUpEntry), harness::Finished);
    SDL_Surface* first = onBlack("data/1.png");
    SDL_Surface* second = onBlack("data/36.png");
    int area = 114 * 60;
    EXPECT_GT(sameAsScreen(first, 103, 0, 216, 59), area * 95 / 100);
    EXPECT_LT(sameAsScreen(second, 103, 0, 216, 59), area * 95 / 100);
    // The logo kept for every later screen is the second set's.
    SDL_FillRect(harness::screen(), nullptr, 0);
    blitWhole(assets.logo, harness::screen(), 103, 0);
    EXPECT_GT(sameAsScreen(second, 103, 0, 216, 59), area * 95 / 100);
    SDL_FreeSurface(first);
    SDL_FreeSurface(second);
}

TEST_F(StartUp, OptionalFilesMayBeMissing) {
    for (const char* f : {"26.png", "27.png", "6.ogg", "1.ogg", "1.wav", "29.png"}) harness::removeDataFile(f);
    EXPECT_EQ(harness::run([](uint64_t) {}, 100, harness::startUpEntry), harness::Finished);
    EXPECT_EQ(assets.introPictureA, nullptr);
    EXPECT_EQ(assets.music[5], nullptr);
    EXPECT_NE(assets.music[1], nullptr);
    EXPECT_EQ(assets.explosionSound, nullptr);
    playRandomTrack();  // a missing track plays nothing, without harm
}

// Every required file, missing in turn, ends on the fatal screen and a clean
// exit after a button, naming the file on standard error.
struct MissingFile : StartUp, ::testing::WithParamInterface<std::pair<int, const char*>> {};

TEST_P(MissingFile, EndsOnTheFatalScreen) {
    auto [set, file] = GetParam();
    if (set != 1) useBlokSet(set);
    harness::removeDataFile(file);
    // Without a save the game would start from the initial one.
    if (std::string(file) == platform::SaveFileName) harness::removeDataFile(platform::InitialSaveName);
    ::testing::internal::CaptureStderr();
    int frames = 0;
    harness::RunEnd end = harness::run(
        [&](uint64_t) {
            if (++frames == 3) harness::tap(BtnB);
        },
        100, harness::startUpEntry);
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(end, harness::ProgramQuit);
    EXPECT_NE(err.find(std::string("data/") + file), std::string::npos) << err;
    EXPECT_GE(frames, 3);
}

INSTANTIATE_TEST_SUITE_P(
    Required, MissingFile,
    ::testing::Values(std::pair{1, "1.ttf"}, std::pair{1, "1.png"}, std::pair{1, "2.png"}, std::pair{1, "3.png"},
                      std::pair{1, "4.png"}, std::pair{1, "5.png"}, std::pair{1, "6.png"}, std::pair{1, "9.png"},
                      std::pair{1, "11.png"}, std::pair{1, "12.png"}, std::pair{1, "13.png"},
                      std::pair{1, "14.png"}, std::pair{1, "20.png"}, std::pair{1, "25.png"},
                      std::pair{2, "37.png"}, std::pair{2, "38.png"}, std::pair{2, "43.png"},
                      std::pair{2, "30.png"}, std::pair{2, "35.png"}, std::pair{2, "39.png"},
                      std::pair{2, "40.png"}),
    [](const auto& info) {
        std::string name = "set" + std::to_string(info.param.first) + "_" + info.param.second;
        for (char& c : name)
            if (c == '.') c = '_';
        return name;
    });

TEST_F(StartUp, LastExplosionFrameIsCheckedAfterEverythingElseLoaded) {
    harness::removeDataFile("25.png");
    ::testing::internal::CaptureStderr();
    bool sawFatal = false;
    harness::RunEnd end = harness::run(
        [&](uint64_t) {
            sawFatal = true;
            // The fatal screen's headline under the logo; everything before frame 25 loaded.
            EXPECT_NE(assets.explosionFrames[10], nullptr);
            EXPECT_EQ(assets.explosionFrames[11], nullptr);
            EXPECT_NE(assets.doorRight, nullptr);
            int h = assets.logo->h;
            EXPECT_GT(harness::countNot(60, h + 2, 260, h + 18, harness::rgb(0, 0, 0)), 50);
            harness::tap(BtnA);
        },
        100, harness::startUpEntry);
    ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(sawFatal);
    EXPECT_EQ(end, harness::ProgramQuit);
}

TEST_F(StartUp, DoorsTakeNineFramesToCloseAndElevenToOpen) {
    static int framesSeen;
    framesSeen = 0;
    static int closing, opening;
    harness::RunEnd end = harness::run([](uint64_t) { ++framesSeen; }, 200, [] {
        startUp();
        int before = framesSeen;
        closeDoors(OptionsPage);
        closing = framesSeen - before;
        before = framesSeen;
        openDoors();
        opening = framesSeen - before;
        harness::finish();
    });
    EXPECT_EQ(end, harness::Finished);
    EXPECT_EQ(closing, 9);
    EXPECT_EQ(opening, 11);
    EXPECT_EQ(menus.page, OptionsPage);
    EXPECT_EQ(menus.item, 0);
}

TEST_F(StartUp, ClosedDoorsStayInTheBackBuffer) {
    harness::RunEnd end = harness::run([](uint64_t) {}, 200, [] {
        startUp();
        SDL_FillRect(assets.screen, nullptr, 0);
        closeDoors(MainPage);
        harness::finish();
    });
    ASSERT_EQ(end, harness::Finished);
    SDL_Surface* expected = SDL_CreateRGBSurface(SDL_SWSURFACE, 320, 240, 16, harness::screen()->format->Rmask,
                                                 harness::screen()->format->Gmask,
                                                 harness::screen()->format->Bmask, 0);
    SDL_FillRect(expected, nullptr, 0);
    blitWhole(assets.doorLeft, expected, 0, 0);
    blitWhole(assets.doorRight, expected, 160, 0);
    EXPECT_EQ(sameAsScreen(expected, 0, 0, 319, 239), 320 * 240);
    SDL_FreeSurface(expected);
}

}  // namespace

namespace {

// Without a screen there is nothing to show the fatal screen on: one line on
// standard error and a failing exit status, not a crash. The child is a fork
// (the default style), not a re-run of the binary: under qemu-user a foreign
// binary cannot exec itself. Nothing runs threads before the fork.
TEST(StartUpDeathTest, NoVideoModeExitsWithAMessage) {
    harness::makeWorkDir();
    EXPECT_EXIT(
        {
            setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
            startUp();
        },
        ::testing::ExitedWithCode(1), "cannot open the 320x240 16-bit screen");
    harness::cleanUp();
}

}  // namespace

namespace {

// Quitting frees the sound and the tracks and closes the mixer before the
// library under it goes, and leaves nothing of SDL running.
TEST_F(StartUp, QuitReleasesTheMixerBeforeTheLibrary) {
    static bool mixerOpenBefore;
    ASSERT_EQ(harness::run([](uint64_t) {}, 100,
                           [] {
                               startUp();
                               int f = 0, c = 0;
                               Uint16 fmt = 0;
                               mixerOpenBefore = Mix_QuerySpec(&f, &fmt, &c) != 0;
                               quitProgram();
                           }),
              harness::ProgramQuit);
    EXPECT_TRUE(mixerOpenBefore);
    EXPECT_EQ(assets.explosionSound, nullptr);
    for (Mix_Music* m : assets.music) EXPECT_EQ(m, nullptr);
    int f = 0, c = 0;
    Uint16 fmt = 0;
    EXPECT_EQ(Mix_QuerySpec(&f, &fmt, &c), 0);
    EXPECT_EQ(SDL_WasInit(SDL_INIT_EVERYTHING), 0u);
}

}  // namespace
