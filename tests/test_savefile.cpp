#include <gtest/gtest.h>

#include "harness.h"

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
        char pattern[] = "/tmp/troka-save-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        fs::create_directory(dir / "data");
        fs::current_path(dir);
        resetAll();
    }
    void TearDown() override {
        fs::current_path(TROKA_SOURCE_DIR);
        fs::remove_all(dir);
        resetAll();
    }
    static void resetAll() { harness::resetGlobals(); }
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
    static std::vector<std::string> readLines() {
        std::vector<std::string> lines;
        std::ifstream in(SaveFilePath);
        for (std::string l; std::getline(in, l);) lines.push_back(l);
        return lines;
    }
    static MenuItem& optionItem(int i) { return menus.pages[OptionsPage].items[i]; }
};

TEST(SaveInt, PercentISyntaxWithoutOverflow) {
    struct Case {
        const char* text;
        bool ok;
        int32_t value;
        int consumed;
    };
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
    EXPECT_EQ(parseSaveValues("1 2-3 x 4", fields, 4), 3);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 2);
    EXPECT_EQ(c, -3);
    EXPECT_EQ(d, -1);
}

TEST(SaveInt, SpeedItemConversions) {
    const int32_t steps[] = {2, 4, 8};
    for (int item = 1; item <= 3; ++item) {
        EXPECT_EQ(speedStepForItem(item), steps[item - 1]);
        EXPECT_EQ(speedItemForStep(steps[item - 1]), item);
    }
    for (int32_t step : {0, 1, 3, 6, 16, -2}) EXPECT_EQ(speedItemForStep(step), 0) << step;
    for (int32_t item : {0, 4, -1, 8}) EXPECT_EQ(speedStepForItem(item), 0) << item;
}

TEST_F(SaveFileTest, FiveLineFileLoadsSettingsAndLeavesTheRest) {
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
    for (int32_t l : challengeProgress) EXPECT_EQ(l, Locked);
    EXPECT_EQ(optionItem(0).value, 2);
    EXPECT_EQ(optionItem(1).value, 1);
    EXPECT_EQ(optionItem(2).value, 90);

    writeSaveFile();
    std::vector<std::string> lines = readLines();
    ASSERT_EQ(lines.size(), 38u);
    EXPECT_EQ(lines[0], "100");
    EXPECT_EQ(lines[1], "4");
    EXPECT_EQ(lines[13], "0");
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
        {"garbage", "1\n2\n1\n80\n80\n6\nabc\n0\n0\n0\n0\n0\n0\n1\n", 6, 777, 77},
        {"blank lines", "1\n\n2\n1 80\n\n\n80\n\t6\n5\n0\n0\n0\n0\n0\n0\n1", 6, 5, Open},
        {"negative", "1\n2\n1\n80\n80\n-6\n-5\n0\n0\n0\n0\n0\n0\n1\n", -6, -5, Open},
        {"beyond 32 bits", "1\n2\n1\n80\n80\n4294967296\n5\n0\n0\n0\n0\n0\n0\n1\n", 666, 777,
         77},
        {"too short", "1\n2\n1\n80\n80\n6\n", 6, 777, 77},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetAll();
        records.bestShotScore = 666;
        records.longestRelTime = 777;
        challengeProgress[0] = 77;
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

TEST_F(SaveFileTest, SpeedStepAndOptionItems) {
    // A stored 6 leaves the item as built and is used until the next write.
    optionItem(0).value = 1;
    writeText("0\n6\n2\n50\n50\n");
    loadSaveFile();
    EXPECT_EQ(settings.blokSpeedStep, 6);
    EXPECT_EQ(optionItem(0).value, 1);
    EXPECT_EQ(optionItem(1).value, 2);
    writeSaveFile();
    EXPECT_EQ(settings.blokSpeedStep, 2);
    EXPECT_EQ(readLines()[1], "2");

    // Every write derives the step from the item; an odd item leaves it.
    optionItem(0).value = 3;
    writeSaveFile();
    EXPECT_EQ(settings.blokSpeedStep, 8);
    optionItem(0).value = 7;
    writeSaveFile();
    EXPECT_EQ(settings.blokSpeedStep, 8);
    EXPECT_EQ(saveWriteCount, 3);
}

TEST_F(SaveFileTest, RoundTripOfAll38Lines) {
    int32_t* const fields[SaveFileLines] = {
        &records.overallHighScore, &settings.blokSpeedStep, &settings.blokSet, &settings.volume,
        &settings.buttonVolume, &records.bestShotScore, &records.longestRelTime,
        &records.noMissHighScore, &records.mostSetsInShot, &records.mostBloksInShot,
        &records.relTimerHighScore, &records.fixedTimerHighScore, &spare};
    int32_t* all[SaveFileLines];
    for (int i = 0; i < 13; ++i) all[i] = fields[i];
    for (int i = 0; i < 25; ++i) all[13 + i] = &challengeProgress[i];

    for (int i = 0; i < SaveFileLines; ++i) *all[i] = (i % 2 ? -1 : 1) * (1000 * i + 7);
    settings.blokSpeedStep = 4;
    *all[37] = INT32_MIN;
    std::string expected;
    for (int i = 0; i < SaveFileLines; ++i) expected += std::to_string(*all[i]) + "\n";
    optionItem(0).value = 2;
    writeSaveFile();
    EXPECT_EQ(readText(), expected);

    int32_t saved[SaveFileLines];
    for (int i = 0; i < SaveFileLines; ++i) saved[i] = *all[i];
    resetAll();
    loadSaveFile();
    for (int i = 0; i < SaveFileLines; ++i) EXPECT_EQ(*all[i], saved[i]) << "line " << i + 1;
    EXPECT_FALSE(fs::exists("data/2.png.tmp"));
}

TEST_F(SaveFileTest, FailedWriteLeavesTheOldFile) {
    const std::string old = "5\n2\n1\n80\n80\n";
    writeText(old);
    records.overallHighScore = 999;

    // The temporary file cannot be created: the old file stays whole.
    fs::create_directory("data/2.png.tmp");
    writeSaveFile();
    EXPECT_EQ(readText(), old);
    EXPECT_EQ(records.overallHighScore, 999);
    EXPECT_EQ(saveWriteCount, 1);
    fs::remove("data/2.png.tmp");

    // A temporary left over from an interrupted write is simply replaced.
    std::ofstream("data/2.png.tmp") << "1\n2\n";
    writeSaveFile();
    EXPECT_EQ(readLines().size(), 38u);
    EXPECT_EQ(readLines()[0], "999");
    EXPECT_FALSE(fs::exists("data/2.png.tmp"));
}

}  // namespace
