/*
 * Checks how the save file is parsed, loaded, brought into range and written, and when its backup
 * takes over. The parser tests call the functions directly; the others run in a temporary working
 * directory, because the save path is relative. A load test resets the globals, writes raw text,
 * loads it and looks at records, settings and challengeProgress. A write test goes the other way
 * and reads the file back with the fixture's own helpers, so the game's reader and writer are not
 * judged by each other alone. A full file has 38 lines: 13 settings and records, then the 25
 * challenge levels.
 */
#include <gtest/gtest.h>

#include "harness.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/savefile.h"
#include "ui/menus.h"

namespace fs = std::filesystem;

namespace {

// A temporary working directory with an empty data/, and fresh records.
struct SaveFileTest : ::testing::Test {
    fs::path dir;
    void SetUp() override {
        // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/troka-save-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        fs::create_directory(dir / "data");
        fs::current_path(dir);
        resetAll();
    }
    void TearDown() override {
        // Leaves the directory before deleting it, so that the process does not go on with a
        // working directory that no longer exists.
        fs::current_path(TROKA_SOURCE_DIR);
        fs::remove_all(dir);
        resetAll();
    }
    static void resetAll() { harness::resetGlobals(); }
    // Replaces the whole file with exactly these bytes; nothing is added, so a case can end with
    // or without a final newline.
    static void writeText(const std::string& text) {
        std::ofstream out(SaveFilePath, std::ios::trunc | std::ios::binary);
        out << text;
    }
    static std::string readText() {
        std::ifstream in(SaveFilePath, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    // Splitting into lines hides whether the last one ended with a newline; readText keeps the
    // exact bytes for checks that depend on it.
    static std::vector<std::string> readLines() {
        std::vector<std::string> lines;
        std::ifstream in(SaveFilePath);
        for (std::string l; std::getline(in, l);) lines.push_back(l);
        return lines;
    }
};

TEST(SaveInt, PercentISyntaxWithoutOverflow) {
    // consumed is how far the end pointer has moved, and it is checked for failures too, since
    // reading several values in a row depends on where each one stopped.
    struct Case {
        const char* text;
        bool ok;
        int32_t value;
        int consumed;
    };
    // Leading blanks count as consumed but trailing ones do not: two spaces, a newline, a tab, a
    // space and the 7 make 6. A leading 0 selects octal and 0x selects hexadecimal. A number
    // beyond 32 bits fails instead of wrapping, yet all its digits are consumed, so 2147483648
    // fails after 10 characters.
    const Case cases[] = {
        {"42", true, 42, 2},
        {"  \n\t 7\n", true, 7, 6},
        {"-5", true, -5, 2},
        {"+9", true, 9, 2},
        {"0x10", true, 16, 4},
        {"0X1f", true, 31, 4},
        {"010", true, 8, 3},
        {"0", true, 0, 1},
        {"08", true, 0, 1},       // octal stops at 8
        {"0xg", true, 0, 2},      // "0x" without digits reads 0, x taken
        {"12abc", true, 12, 2},
        {"12-5", true, 12, 2},
        {"2147483647", true, 2147483647, 10},
        {"-2147483648", true, INT32_MIN, 11},
        {"2147483648", false, 0, 10},
        {"-2147483649", false, 0, 11},
        {"4294967296", false, 0, 10},
        {"0x80000000", false, 0, 10},
        {"99999999999999999999999999", false, 0, 26},
        {"", false, 0, 0},
        {"   ", false, 0, 3},
        {"abc", false, 0, 0},
        {"-", false, 0, 1},
        {"- 5", false, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const char* end = nullptr;
        // A value that no row expects, so a success that stores nothing is noticed.
        int32_t v = 12345;
        EXPECT_EQ(parseSaveInt(c.text, &end, &v), c.ok);
        if (c.ok) {
            EXPECT_EQ(v, c.value);
        }
        EXPECT_EQ(end - c.text, c.consumed);
    }
}

TEST(SaveInt, ValuesStopAtFirstUnreadable) {
    int32_t a = -1, b = -1, c = -1, d = -1;
    int32_t* const fields[] = {&a, &b, &c, &d};
    // The 2 ends at the minus sign, which starts the next number without a blank between them. The
    // x then ends the reading with three values stored, so the 4 is never reached and d keeps its
    // -1.
    EXPECT_EQ(parseSaveValues("1 2-3 x 4", fields, 4), 3);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 2);
    EXPECT_EQ(c, -3);
    EXPECT_EQ(d, -1);
}

TEST(SaveInt, SpeedItemConversions) {
    // Items 1, 2 and 3 stand for steps 2, 4 and 8. In both directions 0 is the answer for anything
    // else, so 8 is a valid step but not a valid item.
    const int32_t steps[] = {2, 4, 8};
    for (int item = 1; item <= 3; ++item) {
        EXPECT_EQ(speedStepForItem(item), steps[item - 1]);
        EXPECT_EQ(speedItemForStep(steps[item - 1]), item);
    }
    for (int32_t step : {0, 1, 3, 6, 16, -2}) EXPECT_EQ(speedItemForStep(step), 0) << step;
    for (int32_t item : {0, 4, -1, 8}) EXPECT_EQ(speedStepForItem(item), 0) << item;
}

TEST_F(SaveFileTest, FiveLineFileLoadsSettingsAndLeavesTheRestButOpensLevel1) {
    // The text holds just the first five of the 38 values; loading must accept that and leave the
    // later fields alone.
    writeText("100\n4\n1\n90\n70\n");
    records.bestShotScore = 0;
    loadSaveFile();
    EXPECT_EQ(records.overallHighScore, 100);
    EXPECT_EQ(settings.blokSpeedStep, 4);
    EXPECT_EQ(settings.blokSet, 1);
    EXPECT_EQ(settings.volume, 90);
    EXPECT_EQ(settings.buttonVolume, 70);
    EXPECT_EQ(records.bestShotScore, 0);
    EXPECT_EQ(spare, 0);
    // Level 1 is never left locked: nothing else could ever open it.
    EXPECT_EQ(challengeProgress[0], Open);
    for (int i = 1; i < 25; ++i) EXPECT_EQ(challengeProgress[i], Locked) << i;

    writeSaveFile();
    std::vector<std::string> lines = readLines();
    // Writing always produces the full layout, so the short file grows to 13 + 25 lines. Index 13
    // is level 1, opened by the load, and index 14 is level 2, still locked.
    ASSERT_EQ(lines.size(), 38u);
    EXPECT_EQ(lines[0], "100");
    EXPECT_EQ(lines[1], "4");
    EXPECT_EQ(lines[13], "1");
    EXPECT_EQ(lines[14], "0");
    EXPECT_EQ(readText().back(), '\n');
}

TEST_F(SaveFileTest, UnreadableLineKeepsLaterPreLoadValues) {
    struct Case {
        const char* name;
        std::string text;
        int32_t bestShot;    // line 6
        int32_t longestRel;  // line 7
        int32_t level1;      // line 14
    };
    // Pre-load sentinels show which fields the file did not reach.
    const Case cases[] = {
        {"hex", "1\n2\n1\n80\n80\n0x10\n5\n0\n0\n0\n0\n0\n0\n1\n", 16, 5, Open},
        {"octal", "1\n2\n1\n80\n80\n010\n5\n0\n0\n0\n0\n0\n0\n1\n", 8, 5, Open},
        {"garbage", "1\n2\n1\n80\n80\n6\nabc\n0\n0\n0\n0\n0\n0\n1\n", 6, 777, Completed},
        {"blank lines", "1\n\n2\n1 80\n\n\n80\n\t6\n5\n0\n0\n0\n0\n0\n0\n1", 6, 5, Open},
        {"negative records read, then raised to 0", "1\n2\n1\n80\n80\n-6\n-5\n0\n0\n0\n0\n0\n0\n1\n",
         0, 0, Open},
        {"beyond 32 bits", "1\n2\n1\n80\n80\n4294967296\n5\n0\n0\n0\n0\n0\n0\n1\n", 666, 777,
         Completed},
        {"too short", "1\n2\n1\n80\n80\n6\n", 6, 777, Completed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetAll();
        records.bestShotScore = 666;
        records.longestRelTime = 777;
        // Completed and not Locked: loading raises a locked level 1 to Open, which would look the
        // same as the 1 stored in the file.
        challengeProgress[0] = Completed;
        writeText(c.text);
        loadSaveFile();
        EXPECT_EQ(records.overallHighScore, 1);
        EXPECT_EQ(records.bestShotScore, c.bestShot);
        EXPECT_EQ(records.longestRelTime, c.longestRel);
        EXPECT_EQ(challengeProgress[0], c.level1);
    }
    // The next write stores the decimal form.
    resetAll();
    writeText("1\n2\n1\n80\n80\n0x10\n");
    loadSaveFile();
    writeSaveFile();
    EXPECT_EQ(readLines()[5], "16");
}

TEST_F(SaveFileTest, OddSpeedStepGivesWayToTheDefault) {
    // A stored 6 is no step the Options page offers.
    writeText("0\n6\n2\n50\n50\n");
    loadSaveFile();
    EXPECT_EQ(settings.blokSpeedStep, 2);
    // The set after the odd step is still taken from the file, so a value out of range does not
    // end the reading as an unreadable one does.
    EXPECT_EQ(settings.blokSet, 2);
    writeSaveFile();
    EXPECT_EQ(readLines()[1], "2");
    // Loading corrects the step in memory without writing; the one write counted is the explicit
    // call above.
    EXPECT_EQ(saveWriteCount, 1);
}

TEST_F(SaveFileTest, RoundTripOfAll38Lines) {
    // The order here is the order of lines in the file. The initialiser fills 13 entries and the
    // rest are null, so the loop below copies just those 13 before the levels are added.
    int32_t* const fields[SaveFileLines] = {
        &records.overallHighScore, &settings.blokSpeedStep, &settings.blokSet, &settings.volume,
        &settings.buttonVolume, &records.bestShotScore, &records.longestRelTime,
        &records.noMissHighScore, &records.mostSetsInShot, &records.mostBloksInShot,
        &records.relTimerHighScore, &records.fixedTimerHighScore, &spare};
    int32_t* all[SaveFileLines];
    for (int i = 0; i < 13; ++i) all[i] = fields[i];
    for (int i = 0; i < 25; ++i) all[13 + i] = &challengeProgress[i];

    // Every value different and in its range; spare is the one value without a range.
    for (int i = 0; i < SaveFileLines; ++i) *all[i] = i < 13 ? 1000 * i + 7 : (i + 1) % 3;
    // The formula gives these four values outside their ranges, and loading would change them, so
    // they get values that survive a round trip. The levels are fine as they are: level 1 gets 14
    // % 3 = 2, which is not Locked.
    settings.blokSpeedStep = 4;
    settings.blokSet = 2;
    settings.volume = 200;
    settings.buttonVolume = 0;
    // The largest and smallest 32-bit values show that neither end of the range is lost as text.
    records.fixedTimerHighScore = INT32_MAX;
    spare = INT32_MIN;
    std::string expected;
    for (int i = 0; i < SaveFileLines; ++i) expected += std::to_string(*all[i]) + "\n";
    writeSaveFile();
    EXPECT_EQ(readText(), expected);

    // The pointers lead to the live globals, which the reset clears, so the expected values are
    // copied first.
    int32_t saved[SaveFileLines];
    for (int i = 0; i < SaveFileLines; ++i) saved[i] = *all[i];
    resetAll();
    loadSaveFile();
    for (int i = 0; i < SaveFileLines; ++i) EXPECT_EQ(*all[i], saved[i]) << "line " << i + 1;
    EXPECT_FALSE(fs::exists("data/2.png.tmp"));
}

TEST_F(SaveFileTest, FailedWriteKeepsTheOldFileAndSaysSoOnce) {
    struct Case {
        const char* name;
        void (*breakIt)();
        const char* reason;
    };
    // The two ways fail at different steps: a directory in the temporary's place stops it from
    // being opened, while /dev/full can be opened but refuses the data.
    const Case cases[] = {
        {"temporary cannot be created",
         [] { fs::create_directory(saveTempPath()); }, "Is a directory"},
        {"disk full",
         [] {
             // This runs before each of the three writes, and create_symlink throws if the name is
             // taken, so a link that is still there is kept.
             if (!fs::is_symlink(saveTempPath())) fs::create_symlink("/dev/full", saveTempPath());
         },
         "No space left on device"},
    };
    const std::string old = "5\n2\n1\n80\n80\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetAll();
        writeSaveFile();  // a save that works ends any earlier report
        writeText(old);
        records.overallHighScore = 999;

        ::testing::internal::CaptureStderr();
        // Three failures in a row must give one message; a later success ends that state, which is
        // why each row begins with a save that works.
        for (int i = 0; i < 3; ++i) {
            c.breakIt();
            writeSaveFile();
        }
        std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(readText(), old);
        EXPECT_EQ(records.overallHighScore, 999);
        // Failed attempts count too: one good save and three failed ones.
        EXPECT_EQ(saveWriteCount, 4);
        // One line, naming the file and the reason.
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_NE(err.find(SaveFilePath), std::string::npos) << err;
        EXPECT_NE(err.find(c.reason), std::string::npos) << err;
        // Removes the directory or the link itself, not /dev/full, so that the next row starts
        // with the name free.
        fs::remove(saveTempPath());
    }

    // A temporary left over from an interrupted write is simply replaced.
    std::ofstream(saveTempPath()) << "1\n2\n";
    writeSaveFile();
    EXPECT_EQ(readLines().size(), 38u);
    EXPECT_EQ(readLines()[0], "999");
    EXPECT_FALSE(fs::exists(saveTempPath()));
}

TEST_F(SaveFileTest, ValuesAreBroughtIntoRange) {
    struct Case {
        int line;  // 1-based
        const char* stored;
        int32_t* field;
        int32_t loaded;
    };
    // Volumes are held to 0 to 200, records are raised to at least 0, and levels are held between
    // Locked and Completed, with level 1 never below Open. The field pointers lead to the globals,
    // so they show the value after each load.
    const Case cases[] = {
        {4, "2147483647", &settings.volume, 200},
        {4, "201", &settings.volume, 200},
        {4, "200", &settings.volume, 200},
        {4, "-1", &settings.volume, 0},
        {4, "-2147483648", &settings.volume, 0},
        {5, "2147483647", &settings.buttonVolume, 200},
        {5, "-7", &settings.buttonVolume, 0},
        // A step the Blok Speed item does not offer becomes the step before loading.
        {2, "2147483647", &settings.blokSpeedStep, 2},
        {2, "6", &settings.blokSpeedStep, 2},
        {2, "0", &settings.blokSpeedStep, 2},
        {2, "-8", &settings.blokSpeedStep, 2},
        {2, "8", &settings.blokSpeedStep, 8},
        // Anything but 1 chose the second set; now it says so.
        {3, "240", &settings.blokSet, 2},
        {3, "0", &settings.blokSet, 2},
        {3, "1", &settings.blokSet, 1},
        {1, "-1", &records.overallHighScore, 0},
        {6, "-2147483648", &records.bestShotScore, 0},
        {12, "-3", &records.fixedTimerHighScore, 0},
        {12, "2147483647", &records.fixedTimerHighScore, 2147483647},
        {13, "-5", &spare, -5},
        {14, "0", &challengeProgress[0], Open},
        {14, "-1", &challengeProgress[0], Open},
        {14, "3", &challengeProgress[0], Completed},
        {15, "-1", &challengeProgress[1], Locked},
        {15, "99", &challengeProgress[1], Completed},
        {38, "1", &challengeProgress[24], Open},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("line ") + std::to_string(c.line) + ": " + c.stored);
        resetAll();
        std::vector<std::string> lines(SaveFileLines, "0");
        lines[1] = "4";
        lines[2] = "1";
        lines[3] = lines[4] = "80";
        lines[13] = "1";
        lines[c.line - 1] = c.stored;
        std::string text;
        for (const std::string& l : lines) text += l + "\n";
        writeText(text);
        // An out-of-range value is corrected and does not make the load fail.
        ASSERT_TRUE(loadSaveFile());
        EXPECT_EQ(*c.field, c.loaded);
    }
}

// A damaged or missing file gives way to a whole backup; writing keeps the
// file it replaces as the backup, but only a whole one.
TEST_F(SaveFileTest, BackupRule) {
    std::string whole, other;
    for (int i = 0; i < SaveFileLines; ++i) {
        whole += std::to_string(i == 13 ? 2 : i == 1 ? 4 : i == 2 ? 1 : 10 + i) + "\n";
        other += std::to_string(i == 13 ? 1 : i == 1 ? 8 : i == 2 ? 1 : 100 + i) + "\n";
    }
    const std::string partial = whole.substr(0, whole.find("20\n"));  // ends after 10 lines
    // What stands at the save path. Opening a FIFO to read normally waits for a writer, so a plain
    // open would hang here; a dangling link exists as a name but cannot be opened.
    enum Main { Text, Missing, Directory, Fifo, DanglingLink };
    struct Case {
        const char* name;
        Main main;
        std::string mainText;
        const char* backup;  // null: none
        bool loads;
        int32_t overall;  // line 1 after loading
        bool message;
    };
    // A whole main file wins, and otherwise a whole backup is used. With neither, a short main
    // file still gives what it has, here 7, but a short backup is not used at all and a missing
    // main file then fails to load.
    const Case cases[] = {
        {"empty file, whole backup", Text, "", whole.c_str(), true, 10, true},
        {"short file, whole backup", Text, "7\n4\n", whole.c_str(), true, 10, true},
        {"garbled file, whole backup", Text, "7\n4\n1\nx\n", whole.c_str(), true, 10, true},
        {"missing file, whole backup", Missing, "", whole.c_str(), true, 10, true},
        {"directory, whole backup", Directory, "", whole.c_str(), true, 10, true},
        {"FIFO, whole backup", Fifo, "", whole.c_str(), true, 10, true},
        {"dangling link, whole backup", DanglingLink, "", whole.c_str(), true, 10, true},
        {"whole file wins over the backup", Text, other, whole.c_str(), true, 100, false},
        {"short file, short backup", Text, "7\n", partial.c_str(), true, 7, false},
        {"missing file, short backup", Missing, "", partial.c_str(), false, 0, false},
        {"missing file, no backup", Missing, "", nullptr, false, 0, false},
        {"directory, no backup", Directory, "", nullptr, false, 0, false},
        {"FIFO, no backup", Fifo, "", nullptr, false, 0, false},
        {"dangling link, no backup", DanglingLink, "", nullptr, false, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetAll();
        // The save path may be a directory, a FIFO or a link from the row before, so the whole
        // data directory is made anew.
        fs::remove_all("data");
        fs::create_directory("data");
        switch (c.main) {
            case Text: writeText(c.mainText); break;
            case Missing: break;
            case Directory: fs::create_directory(SaveFilePath); break;
            case Fifo: ASSERT_EQ(mkfifo(SaveFilePath, 0644), 0); break;
            case DanglingLink: fs::create_symlink("nowhere", SaveFilePath); break;
        }
        if (c.backup) std::ofstream(saveBackupPath(), std::ios::binary) << c.backup;
        // Left by a write that was killed: gone after loading.
        std::ofstream(saveTempPath()) << "1\n";

        ::testing::internal::CaptureStderr();
        bool loaded = loadSaveFile();
        std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(loaded, c.loads);
        EXPECT_FALSE(fs::exists(saveTempPath()));
        // The message names the backup exactly when the values came from it; the other rows must
        // not mention it.
        EXPECT_EQ(err.find(saveBackupPath()) != std::string::npos, c.message) << err;
        EXPECT_LE(std::count(err.begin(), err.end(), '\n'), 1) << err;
        if (!c.loads) continue;
        EXPECT_EQ(records.overallHighScore, c.overall);
        // Holds for the short file too, which ends long before the line for level 1.
        EXPECT_GE(challengeProgress[0], Open);
    }

    // Writing: the whole file it replaces becomes the backup...
    resetAll();
    fs::remove_all("data");
    fs::create_directory("data");
    writeText(whole);
    loadSaveFile();
    records.overallHighScore = 555;
    writeSaveFile();
    EXPECT_EQ(readLines()[0], "555");
    std::ifstream bak(saveBackupPath());
    std::stringstream bakText;
    bakText << bak.rdbuf();
    // The backup is the old file byte for byte, not the loaded values written again: the last line
    // is still 47, which loading would have lowered to 2.
    EXPECT_EQ(bakText.str(), whole);
    // ...but a damaged one does not push out the last good copy.
    writeText("1\n2\n");
    records.overallHighScore = 556;
    writeSaveFile();
    EXPECT_EQ(readLines()[0], "556");
    std::ifstream bak2(saveBackupPath());
    std::stringstream bakText2;
    bakText2 << bak2.rdbuf();
    EXPECT_EQ(bakText2.str(), whole);
    EXPECT_FALSE(fs::exists(saveBackupPath() + ".tmp"));
}

}  // namespace
