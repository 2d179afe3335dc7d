// online.cfg and the choice of server: what start-up makes of the option,
// the environment and the file, and what the file keeps.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "app/savefile.h"
#include "harness.h"
#include "online/state.h"
#include "platform/paths.h"

namespace {

// Both helpers go through platform::locations.onlinePath, so a test must not touch the file before
// SetUp has set the locations.
struct OnlineFile : ::testing::Test {
    void SetUp() override {
        harness::makeWorkDir();
        platform::setLocations(platform::handheldLocations());
    }
    void TearDown() override { harness::cleanUp(); }
    // The stream is a temporary: it truncates the old file and closes at the end of the statement,
    // so the text is on disk before startOnline reads it.
    static void write(const std::string& text) {
        std::ofstream(platform::locations.onlinePath) << text;
    }
    static std::string read() {
        std::ifstream in(platform::locations.onlinePath);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

TEST_F(OnlineFile, ServerComesFromOptionThenEnvironmentThenFile) {
    write("server = http://file.example:8470/\n");
    struct Case {
        const char* option;
        const char* env;
        const char* server;
        const char* from;
    } cases[] = {
        {"http://option:1", "http://env:2", "http://option:1", "--server"},
        {nullptr, "https://env:2/", "https://env:2", "TROKA_SERVER"},
        {nullptr, nullptr, "http://file.example:8470", "online.cfg"},
        // Not a web address: passed over for the next.
        {"file:///etc/passwd", "", "http://file.example:8470", "online.cfg"},
        {"", "ftp://x", "http://file.example:8470", "online.cfg"},
    };
    for (const Case& c : cases) {
        // Each row starts again over the same file, so nothing chosen for the row before may
        // linger.
        startOnline(c.option, c.env);
        EXPECT_EQ(online.server, c.server) << (c.option ? c.option : "-");
        EXPECT_EQ(online.serverFrom, c.from) << (c.option ? c.option : "-");
    }
    std::remove(platform::locations.onlinePath);
    startOnline(nullptr, nullptr);
    EXPECT_EQ(online.server, "");
}

TEST_F(OnlineFile, AccountIsPrivateAndReadBack) {
    startOnline("http://127.0.0.1:8470", nullptr);
    EXPECT_FALSE(onlineSignedIn());
    keepOnlineAccount(42, "Ann B", "00112233445566778899aabbccddeeff");
    noteOnlineSeen("ABCDEF", 7);
    noteOnlineSeen("ABCDEF", 3);  // an older event never goes back
    struct stat st;
    ASSERT_EQ(stat(platform::locations.onlinePath, &st), 0);
    // The mask strips the file type bits from st_mode; 0600 leaves reading and writing to the
    // owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // A second start on the same server has to find the account and the seen event again: 7 was
    // noted before 3, and 7 stays.
    startOnline("http://127.0.0.1:8470", nullptr);
    EXPECT_TRUE(onlineSignedIn());
    EXPECT_EQ(online.config.playerId, 42);
    EXPECT_EQ(online.config.name, "Ann B");
    EXPECT_EQ(onlineSeen("ABCDEF"), 7);
    // The name belongs to the server that gave it.
    startOnline("http://elsewhere:8470", nullptr);
    EXPECT_FALSE(onlineSignedIn());
}

TEST_F(OnlineFile, DamagedLinesAreSkippedAndHalfAnAccountIsNone) {
    // The account's server matches and its id and name are well formed, so the secret that is not
    // hex is what voids the whole account, id included.
    write("server = http://s:1\naccount-server = http://s:1\nid = 5\nname = Bo\nsecret = zz-not-hex\n"
          "seen ../x = 3\nseen QWERTY = 9\nnonsense\n");
    startOnline(nullptr, nullptr);
    EXPECT_EQ(online.server, "http://s:1");
    EXPECT_FALSE(onlineSignedIn());
    EXPECT_EQ(online.config.playerId, 0);
    // This line follows a damaged one, so reading must go on past what it skips.
    EXPECT_EQ(onlineSeen("QWERTY"), 9);
    // Written again, only what was understood is kept.
    writeOnlineConfig();
    EXPECT_EQ(read().find("nonsense"), std::string::npos);
    EXPECT_EQ(read().find("../x"), std::string::npos);
}

TEST_F(OnlineFile, NoServerFailsAtOnceWithTheLineThatSaysHow) {
    startOnline(nullptr, nullptr);
    OnlineCall call;
    callStart(call, "GET", "/api/daily");
    // Nothing runs between callStart and this check: the call has to be over when callStart
    // returns.
    ASSERT_TRUE(callOver(call));
    EXPECT_EQ(call.status, CallFailed);
    EXPECT_EQ(call.line, NoServerLine);
    // A signed call without a name never leaves the machine.
    startOnline("http://127.0.0.1:1", nullptr);
    // The same OnlineCall is used again, so callStart must also cope with one that has already
    // failed.
    callStart(call, "POST", "/api/daily/start", "{}", "application/json", true);
    ASSERT_TRUE(callOver(call));
    EXPECT_EQ(call.status, CallFailed);
}

}  // namespace
