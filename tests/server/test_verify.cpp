// The verifier child: whatever it does, the answer is one refusal or an ok.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>

#include "client.h"
#include "server/sandbox.h"
#include "server/verify.h"

namespace {

std::string script(const std::string& dir, const std::string& name, const std::string& body) {
    std::string path = dir + "/" + name;
    FILE* f = std::fopen(path.c_str(), "w");
    std::fprintf(f, "#!/bin/sh\n%s\n", body.c_str());
    std::fclose(f);
    chmod(path.c_str(), 0755);
    return path;
}

TEST(Verifier, EveryWayTheChildEndsIsOneAnswer) {
    std::string dir = tempDir();
    struct Case {
        const char* what;
        std::string body;
        bool ok;
        const char* reason;
    } cases[] = {
        {"says ok", R"(echo '{"ok":true,"reason":"","scores":[1],"hintsUsed":0,"creditedTime":0}')", true, ""},
        {"exit 0 without ok", "exit 0", false, "does not verify"},
        {"ok without the game's values", R"(echo '{"ok":true,"reason":""}')", false, "does not verify"},
        {"a plain line", "echo \"$3: Fixed Timer, score 1: ok\"", false, "does not verify"},
        {"refuses", R"(echo '{"ok":false,"reason":"differs from frame 150 on"}'; exit 1)", false,
         "does not verify: differs from frame 150 on"},
        {"crashes", "kill -SEGV $$", false, "signal 11"},
        {"hangs", "exec sleep 30", false, "out of time"},
        {"floods", "exec yes", false, "out of time"},
        {"forks and leaves", "sleep 30 & exit 1", false, ""},
    };
    for (auto& c : cases) {
        VerifyConfig config;
        config.program = script(dir, "verifier", c.body);
        config.wallSeconds = 1;
        VerifyResult r = verifyReplay(config, "replay bytes");
        EXPECT_EQ(r.ok, c.ok) << c.what << ": " << r.reason;
        EXPECT_NE(r.reason.find(c.reason), std::string::npos) << c.what << ": " << r.reason;
    }
    VerifyConfig missing;
    missing.program = dir + "/nothing";
    EXPECT_EQ(verifyReplay(missing, "x").reason, "no verifier on this server");
}

// A verifier taken over by its replay: it reads its data and the replay, and
// nothing of the server's (here a file beside the database); it writes nothing.
TEST(Verifier, TheChildReadsItsDataAndTheReplayAndWritesNothing) {
    if (sandboxLandlockVersion() == 0) GTEST_SKIP() << "this kernel has no Landlock";
    std::string dir = tempDir(), data = tempDir(), server = tempDir();
    FILE* f = std::fopen((data + "/level").c_str(), "w");
    std::fputs("data", f);
    std::fclose(f);
    f = std::fopen((server + "/troka.db").c_str(), "w");
    std::fputs("secret", f);
    std::fclose(f);
    // $5 is the replay, after --data DIR --verify --json. Builtins only: the
    // child may start no process.
    std::string body = "r=''; replay=$5\n"
                       "can() { if command eval \"true $1\" 2>/dev/null; then r=\"$r yes\"; else r=\"$r no\"; fi; }\n"
                       "can '< " + data + "/level'; can '< \"$replay\"'; can '< " + server + "/troka.db'\n"
                       "can '> " + server + "/new'; can '> " + data + "/new'; can '> /tmp/troka-verify-new'\n"
                       "echo \"{\\\"ok\\\":false,\\\"reason\\\":\\\"$r\\\"}\"\n"
                       "exit 1";
    VerifyConfig config;
    config.program = script(dir, "verifier", body);
    config.data = data;
    VerifyResult r = verifyReplay(config, "replay bytes");
    // Its data and the replay, yes; the server's file, and every write, no.
    EXPECT_NE(r.reason.find(":  yes yes no no no no"), std::string::npos) << r.reason;
    EXPECT_FALSE(std::filesystem::exists(server + "/new"));
}

}  // namespace
