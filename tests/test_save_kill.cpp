// Saving killed at random moments: a child process saves in a loop and is
// killed with SIGKILL a few hundred times. After every kill the save file must
// be whole, the backup must be the file before it, and loading must give back
// exactly what the file holds.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "app/savefile.h"
#include "harness.h"

namespace fs = std::filesystem;

namespace {

// Read apart from the game's reader: one decimal integer per line, nothing else.
bool readWhole(const std::string& path, std::vector<long>* values) {
    std::ifstream in(path);
    if (!in) return false;
    values->clear();
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line.find_first_not_of("-0123456789") != std::string::npos) return false;
        values->push_back(std::stol(line));
    }
    return (int)values->size() == SaveFileLines;
}

TEST(SaveKill, FileStaysWholeAndTheBackupOneWriteBehind) {
    const char* seedText = std::getenv("TROKA_KILL_SEED");
    const unsigned seed = seedText ? (unsigned)std::strtoul(seedText, nullptr, 10) : 13u;
    const int kills = 300;
    std::printf("kill test: seed %u (TROKA_KILL_SEED replays), %d kills\n", seed, kills);
    std::mt19937 random(seed);

    char pattern[] = "/tmp/troka-kill-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    fs::path dir = pattern;
    fs::create_directory(dir / "data");
    fs::current_path(dir);
    harness::resetGlobals();
    writeSaveFile();  // a whole file to start from, no backup yet

    // One save takes a few file syncs; aim the kills across whole saves.
    const int windowUs = 40000;
    int midWrite = 0, damagedLoads = 0;
    int32_t next = 1;
    for (int i = 0; i < kills; ++i) {
        SCOPED_TRACE("seed " + std::to_string(seed) + ", kill " + std::to_string(i));
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            for (int32_t k = next;; ++k) {
                records.overallHighScore = k;
                spare = k;
                writeSaveFile();
            }
        }
        usleep(random() % windowUs);
        kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status));

        std::vector<long> main, backup;
        ASSERT_TRUE(readWhole(SaveFilePath, &main));
        ASSERT_EQ(main[12], main[0]);  // spare and the record come from the same write
        if (fs::exists(saveBackupPath())) {
            ASSERT_TRUE(readWhole(saveBackupPath(), &backup));
            EXPECT_LE(backup[0], main[0]);
            EXPECT_GE(backup[0], main[0] - 1);
        }
        if (fs::exists(saveTempPath()) || fs::exists(saveBackupPath() + ".tmp")) ++midWrite;

        // Start-up after the kill: the stale temporaries go, the file loads as it is.
        harness::resetGlobals();
        ::testing::internal::CaptureStderr();
        ASSERT_TRUE(loadSaveFile());
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(records.overallHighScore, main[0]);
        EXPECT_FALSE(fs::exists(saveTempPath()));
        EXPECT_FALSE(fs::exists(saveBackupPath() + ".tmp"));

        // Now and then the file is found cut short: the backup takes its place.
        if (i % 10 == 9 && !backup.empty()) {
            std::ofstream(SaveFilePath, std::ios::trunc) << main[0] << "\n" << main[1] << "\n";
            harness::resetGlobals();
            ::testing::internal::CaptureStderr();
            ASSERT_TRUE(loadSaveFile());
            std::string err = ::testing::internal::GetCapturedStderr();
            EXPECT_EQ(records.overallHighScore, backup[0]);
            EXPECT_NE(err.find(saveBackupPath()), std::string::npos) << err;
            // The cut file is replaced; the good backup stays.
            writeSaveFile();
            ++damagedLoads;
        }
        next = records.overallHighScore + 1;
    }
    std::printf("kill test: %d kills, %d in the middle of a write, %d damaged files read from the backup\n",
                kills, midWrite, damagedLoads);
    // The kills must have hit writes, or the test proves nothing.
    EXPECT_GT(midWrite, kills / 10);

    fs::current_path(TROKA_SOURCE_DIR);
    fs::remove_all(dir);
    harness::resetGlobals();
}

}  // namespace
