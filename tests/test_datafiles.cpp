// Damaged data files against the real game, headless: every file under data/
// deleted, emptied and replaced with random bytes in turn; then hostile save
// files. The game must end on the fatal screen naming a required file, play on
// without an optional one, and never crash or hang.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "app/savefile.h"
#include "engine/gamestate.h"
#include "platform/platform.h"
#include "scenario.h"
#include "ui/menuloop.h"
#include "ui/menus.h"

namespace fs = std::filesystem;

namespace {

// What the game does without: music, the sound, the intro's pictures, the
// second set's logo and intro pictures (never checked), the licence notes, and
// the initial save while a save exists.
const std::set<std::string> optionalFiles = {
    "1.ogg", "2.ogg", "3.ogg", "4.ogg", "5.ogg", "6.ogg", "1.wav", "26.png", "27.png",
    "29.png", "36.png", "41.png", "42.png", "LICENSES.md", "2.png.initial"};

enum Damage { Deleted, Emptied, RandomBytes };
const char* const damageNames[] = {"deleted", "emptied", "random"};

struct Case {
    std::string file;
    Damage damage;
};

// A failing case reads "25.png emptied", not a dump of the record's bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.file << " " << damageNames[c.damage]; }

std::vector<Case> allCases() {
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(fs::path(TROKA_SOURCE_DIR) / "data"))
        if (entry.is_regular_file()) files.push_back(entry.path().filename().string());
    std::sort(files.begin(), files.end());
    std::vector<Case> cases;
    for (const std::string& f : files)
        for (Damage d : {Deleted, Emptied, RandomBytes}) cases.push_back({f, d});
    return cases;
}

void damage(const Case& c) {
    fs::path path = fs::path("data") / c.file;
    if (c.damage == Deleted) {
        fs::remove(path);
        return;
    }
    size_t size = c.damage == Emptied ? 0 : fs::file_size(path);
    std::seed_seq seed(c.file.begin(), c.file.end());
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& b : bytes) b = (char)(random() & 0xff);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Through the intro to the menu, over to the second blok set and back, then
// Free Play with shots and a change of music. Every wait taps a button now and
// then, so a fatal screen met on the way ends the run.
struct Tour {
    int phase = 0;
    uint64_t since = 0;
    bool holding = false;

    void next(uint64_t frame) {
        ++phase;
        since = frame;
    }
    void step(uint64_t frame) {
        uint64_t in = frame - since;
        bool atMenu = menuLoopDepth == 1;
        switch (phase) {
            case 0:  // the intro, skipped with B
                if (!atMenu && in % 10 == 9) harness::tap(BtnB);
                if (atMenu && menus.page == MainPage) {
                    menus.item = 3;  // Options
                    harness::tap(BtnA);
                    next(frame);
                }
                break;
            case 1:
            case 2:  // Blok Set to 2, then back to 1
                if (menus.page != OptionsPage) break;
                menus.item = 1;
                if (!holding) {
                    harness::press(BtnRight);
                    holding = true;
                }
                if (settings.blokSet == (phase == 1 ? 2 : 1)) {
                    holding = false;
                    harness::release(BtnRight);
                    next(frame);
                } else if (in % 20 == 19) {
                    harness::tap(BtnSelect);  // nothing in the menu; ends a fatal screen
                }
                break;
            case 3:
                if (in < 3) break;
                harness::tap(BtnStart);  // leave the options
                next(frame);
                break;
            case 4:
                if (menus.page == MainPage && in > 3) {
                    menus.item = 0;
                    harness::tap(BtnA);
                    next(frame);
                } else if (in % 20 == 19) {
                    harness::tap(BtnSelect);
                }
                break;
            case 5:
                if (menus.page == SinglePlayerPage && in > 3) {
                    menus.item = 3;  // FreePlay
                    harness::tap(BtnA);
                    next(frame);
                }
                break;
            case 6:  // playing: shots, a move, a new track
                if (in % 10 == 5) harness::tap(BtnA);
                if (in == 30) harness::tap(BtnL);
                if (in == 40) harness::press(BtnRight);
                if (in == 46) harness::release(BtnRight);
                if (in == 150) harness::finish();
                break;
        }
    }
};

struct DataFileMatrix : ScenarioTest, ::testing::WithParamInterface<Case> {};

TEST_P(DataFileMatrix, FatalScreenNamesARequiredFileOrThePlayGoesOn) {
    const Case& c = GetParam();
    damage(c);
    // Only a missing save file is fatal; a damaged one is read as far as it goes.
    bool required = !optionalFiles.count(c.file) && !(c.file == "2.png" && c.damage != Deleted);

    ::testing::internal::CaptureStderr();
    Tour tour;
    harness::RunEnd end = harness::run([&](uint64_t frame) { tour.step(frame); }, 3000);
    std::string err = ::testing::internal::GetCapturedStderr();

    if (required) {
        EXPECT_EQ(end, harness::ProgramQuit) << "phase " << tour.phase;
        EXPECT_NE(err.find("missing or unreadable file: data/" + c.file), std::string::npos) << err;
    } else {
        EXPECT_EQ(end, harness::Finished) << "phase " << tour.phase << "\n" << err;
        EXPECT_EQ(err.find("missing or unreadable"), std::string::npos) << err;
        EXPECT_EQ(tour.phase, 6);
        EXPECT_GE(challengeProgress[0], Open);
    }
}

INSTANTIATE_TEST_SUITE_P(EveryFile, DataFileMatrix, ::testing::ValuesIn(allCases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             std::string name = info.param.file + "_" + damageNames[info.param.damage];
                             for (char& ch : name)
                                 if (!isalnum((unsigned char)ch)) ch = '_';
                             return name;
                         });

// Save files that once crashed or locked the game. Each runs to the menu,
// holds VOLUP there, then plays a little Free Play.
struct HostileSave : ScenarioTest {
    static std::vector<std::string> shipped() { return harness::readSaveLines(); }
    static void withLine(int line, const std::string& value) {
        std::vector<std::string> lines = shipped();
        lines[line - 1] = value;
        harness::writeSaveLines(lines);
    }
};

TEST_F(HostileSave, EachLoadsIntoRangeOrEndsOnTheFatalScreen) {
    struct SaveCase {
        const char* name;
        void (*prepare)();
        bool fatal;
        int32_t overall;  // line 1 once loaded
    };
    const SaveCase cases[] = {
        {"volume 2147483647", [] { withLine(4, "2147483647"); }, false, 0},
        {"blok speed 2147483647", [] { withLine(2, "2147483647"); }, false, 0},
        {"empty", [] { harness::writeSaveLines({}); }, false, 0},
        // Anything but a regular file counts as no save: the game starts from
        // the initial one, and without that ends on the fatal screen.
        {"missing, no initial save", [] {
             harness::removeDataFile("2.png");
             harness::removeDataFile("2.png.initial");
         }, true, 0},
        {"directory", [] {
             harness::removeDataFile("2.png");
             fs::create_directory(SaveFilePath);
         }, false, 0},
        {"FIFO", [] {
             harness::removeDataFile("2.png");
             mkfifo(SaveFilePath, 0644);
         }, false, 0},
        {"dangling link", [] {
             harness::removeDataFile("2.png");
             fs::create_symlink("gone", SaveFilePath);
         }, false, 0},
        {"dangling link, whole backup", [] {
             withLine(1, "4321");
             fs::rename(SaveFilePath, saveBackupPath());
             fs::create_symlink("gone", SaveFilePath);
         }, false, 4321},
    };
    for (const SaveCase& c : cases) {
        SCOPED_TRACE(c.name);
        c.prepare();
        ::testing::internal::CaptureStderr();
        int32_t volumeBefore = -1;
        uint64_t playFrom = 0;
        harness::RunEnd end = harness::run(
            [&](uint64_t frame) {
                if (frame == 1) harness::tap(BtnSelect);  // ends a fatal screen; nothing in the menu
                if (frame == 3) {
                    volumeBefore = settings.volume;
                    harness::press(BtnVolUp);
                }
                if (frame == 6) harness::release(BtnVolUp);
                if (frame == 10) {
                    menus.page = SinglePlayerPage;
                    menus.item = 3;
                    harness::tap(BtnA);
                    playFrom = frame;
                }
                if (playFrom && frame == playFrom + 20) harness::press(BtnRight);
                if (playFrom && frame == playFrom + 60) harness::finish();
            },
            500, harness::menuEntry);
        std::string err = ::testing::internal::GetCapturedStderr();
        if (c.fatal) {
            EXPECT_EQ(end, harness::ProgramQuit);
            EXPECT_NE(err.find(std::string("missing or unreadable file: ") + SaveFilePath),
                      std::string::npos) << err;
        } else {
            EXPECT_EQ(end, harness::Finished) << err;
            EXPECT_EQ(records.overallHighScore, c.overall);
            EXPECT_LE(volumeBefore, 200);
            // The menu has no upper limit, but adds to a sane volume.
            EXPECT_GT(settings.volume, volumeBefore);
            EXPECT_LT(settings.volume, volumeBefore + 20);
            EXPECT_TRUE(settings.blokSpeedStep == 2 || settings.blokSpeedStep == 4 ||
                        settings.blokSpeedStep == 8) << settings.blokSpeedStep;
            EXPECT_GE(challengeProgress[0], Open);
        }
        harness::cleanUp();
        harness::makeWorkDir();
    }
}

}  // namespace
