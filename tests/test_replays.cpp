// Replays: every game records itself, plays back through the real game to the
// same end, says where a changed rule made it go astray, and a damaged file
// gives one plain line.
#include <gtest/gtest.h>

#include <cstring>
#include <nlohmann/json.hpp>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/replayfile.h"
#include "app/savefile.h"
#include "app/startup.h"
#include "engine/replay.h"
#include "core/rules.h"
#include "modes/challenges.h"
#include "core/coach.h"
#include "modes/modes.h"
#include "modes/watch.h"
#include "replay_script.h"
#include "scenario.h"
#include "ui/pages.h"
#include "ui/screens.h"

using harness::samePixels;

namespace fs = std::filesystem;

namespace {

// ---- Whole games: record, then verify ----

struct Played {
    int32_t scores[6];
    int shots;
    int destroyed;
};

ScriptedPlayer player;
void (*startGame)() = nullptr;
Played played;
Replay recorded;
bool readable = false;
char why[200];
PlaybackVerdict verdict;
Played verified;
// Set by a test to change a rule before the replay is verified.
void (*beforeVerify)() = nullptr;

Played outcome() {
    Played p;
    for (int i = 0; i < 6; ++i) p.scores[i] = gs.rules.scores[i + 1];
    p.shots = gs.rules.stats.shotsFired;
    p.destroyed = gs.rules.stats.destroyedTotal;
    return p;
}

void recordThenVerify() {
    startUp();
    startGame();
    player.on = false;
    played = outcome();
    readable = readReplayFile(lastReplayPath().c_str(), &recorded, why, sizeof why);
    if (readable) {
        if (beforeVerify) beforeVerify();
        verdict = verifyReplay(recorded, gameForReplay(recorded.header));
        verified = outcome();
    }
    harness::finish();
}

struct ReplayGames : ScenarioTest {
    void SetUp() override {
        ScenarioTest::SetUp();
        player = ScriptedPlayer{};
        recorded = Replay{};
        readable = false;
        verdict = PlaybackVerdict{};
        beforeVerify = nullptr;
    }
    void play(void (*start)(), int quitAt, uint32_t seed) {
        startGame = start;
        player = ScriptedPlayer{};
        player.quitAt = quitAt;
        player.state = seed;
        fixedGameSeed = seed * 1000 + 1;
        harness::RunEnd end = harness::run([](uint64_t) { player.onFrame(); }, 30000, recordThenVerify);
        ASSERT_EQ(end, harness::Finished);
        ASSERT_TRUE(readable) << why;
    }
};

void multiPlayer() { playMenuGame(multiPlayerSetup(3, 12, 0, Normal)); }
// Seat 2 a computer: its presses are recorded like a person's.
void multiPlayerWithAComputer() { playMenuGame(multiPlayerSetup(2, 10, 1, Hard)); }
void challenge8() { startChallenge(8); }
void challenge9() { startChallenge(9); }
void challenge19() { startChallenge(19); }
void challenge9OnAClearedTable() {
    records = Records{};
    startChallenge(9);
}

TEST_F(ReplayGames, EveryModeRecordsAndPlaysBackToTheSameEnd) {
    struct Case {
        const char* name;
        void (*start)();
        int quitAt;
        int32_t mode, level;
        bool emulated;  // also under emulation: the shortest, and a clock's ticks
    };
    const Case cases[] = {
        {"Free Play", startFreePlay, 700, FreePlay, 0, true},
        {"No-Miss", startNoMiss, 2000, NoMiss, 0, false},
        {"Fixed Timer", startFixedTimer, 4000, FixedTimer, 0, false},
        {"Relative Timer", startRelativeTimer, 4000, RelativeTimer, 0, true},
        {"Multi-Player", multiPlayer, 4000, MultiPlayer, 0, false},
        {"Multi-Player with a computer", multiPlayerWithAComputer, 4000, MultiPlayer, 0, false},
        {"Challenge 8 (a clock)", challenge8, 4000, FixedTimer, 8, false},
        {"Challenge 9 (30 shots)", challenge9, 4000, ChallengeMode, 9, false},
        {"Challenge 19 (no miss)", challenge19, 4000, NoMiss, 19, false},
    };
    uint32_t seed = 7;
    for (const Case& c : cases) {
        // Each case its own seed, run or not, so a case plays alike everywhere.
        uint32_t own = seed++;
        if (harness::emulated() && !c.emulated) continue;
        SCOPED_TRACE(c.name);
        play(c.start, c.quitAt, own);
        const ReplayHeader& h = recorded.header;
        EXPECT_EQ(h.mode, c.mode);
        EXPECT_EQ(h.level, c.level);
        EXPECT_EQ(h.rulesVersion, RulesVersion);
        EXPECT_EQ(h.computerSeats, c.start == multiPlayerWithAComputer ? 1 : 0);
        EXPECT_GT(h.frames, 0);
        EXPECT_GT(recorded.events.size(), 10u);
        EXPECT_EQ(std::memcmp(h.scores, played.scores, sizeof h.scores), 0);
        EXPECT_EQ(h.shots, played.shots);
        EXPECT_GT(h.shots, 0);
        EXPECT_EQ(h.destroyed, played.destroyed);
        EXPECT_TRUE(verdict.matched) << "first bad frame " << verdict.badFrame;
        EXPECT_EQ(std::memcmp(verified.scores, played.scores, sizeof h.scores), 0);
        EXPECT_EQ(verified.shots, played.shots);
        if (c.mode == FixedTimer || c.mode == RelativeTimer) {
            EXPECT_FALSE(recorded.ticks.empty());
        }
        // Nothing of the check reached the save or the kept replays.
        EXPECT_EQ(platform::inputTap.feed, nullptr);
        harness::cleanUp();
        harness::makeWorkDir();
    }
}

uint64_t changedAtCount = 0;
void onePointMore() {
    if (!changedAtCount) changedAtCount = platform::frameCount;
    gs.rules.scores[gs.rules.currentPlayer] += 1;
}
void changeTheRule() {
    changedAtCount = 0;
    modeHooks.afterShot[FreePlay] = onePointMore;
}

TEST_F(ReplayGames, AChangedRuleIsReportedAtTheFirstCheckAfterIt) {
    beforeVerify = changeTheRule;
    uint64_t playStart = 0;
    startGame = startFreePlay;
    player = ScriptedPlayer{};
    player.quitAt = 1200;
    player.state = 99;
    fixedGameSeed = 99;
    harness::RunEnd end = harness::run(
        [&](uint64_t) {
            player.onFrame();
            if (platform::replayPlaying() && !playStart) playStart = platform::frameCount - 1;
        },
        30000, recordThenVerify);
    ASSERT_EQ(end, harness::Finished);
    ASSERT_TRUE(readable) << why;
    ASSERT_NE(changedAtCount, 0u) << "no shot reached a blok";
    EXPECT_FALSE(verdict.matched);
    // Checks fall on every 150th frame of play and at the end; the first one
    // taken after the changed shot is the one that must differ.
    int32_t k = (int32_t)(changedAtCount - playStart);
    int32_t expected = (k / ReplayCheckFrames + 1) * ReplayCheckFrames;
    if (expected > recorded.header.frames) expected = recorded.header.frames;
    EXPECT_EQ(verdict.badFrame, expected);
}

// What is kept: the last game, the records it set, a challenge level's best.
TEST_F(ReplayGames, KeepsTheLastGameTheRecordsItSetAndTheBestOfALevel) {
    play(challenge9OnAClearedTable, 4000, 3);
    EXPECT_TRUE(fs::exists(lastReplayPath()));
    EXPECT_TRUE(fs::exists(levelReplayPath(9)));
    // On a cleared table every record the game raised is one it set.
    const int32_t raised[8] = {records.overallHighScore, records.bestShotScore, records.longestRelTime,
                               records.noMissHighScore, records.mostSetsInShot, records.mostBloksInShot,
                               records.relTimerHighScore, records.fixedTimerHighScore};
    ASSERT_GT(records.mostBloksInShot, 0);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(fs::exists(recordReplayPath(i)), raised[i] > 0) << i;
    EXPECT_EQ(fs::path(replayFolder()).parent_path(), fs::path(platform::locations.saveDir));
    // The play-through found the same bests the game raised the records to.
    EXPECT_EQ(verdict.bests.points, records.bestShotScore);
    EXPECT_EQ(verdict.bests.sets, records.mostSetsInShot);
    EXPECT_EQ(verdict.bests.bloks, records.mostBloksInShot);
    // Playing back wrote nothing: the replays are the recorded game's.
    Replay last;
    ASSERT_TRUE(readReplayFile(lastReplayPath().c_str(), &last, why, sizeof why)) << why;
    EXPECT_EQ(encodeReplay(last), encodeReplay(recorded));
}

// Watching from High Scores plays the game through, and leaves the save, the
// records and the kept replays as they were.
bool sawReplay = false;
int writesBefore = 0;
Records recordsBefore;
void recordThenWatchFromHighScores() {
    startUp();
    challenge9OnAClearedTable();
    player.on = false;
    // What the script queued last is not for the High Scores.
    for (SDL_Event e; SDL_PollEvent(&e);) {
    }
    writesBefore = saveWriteCount;
    recordsBefore = records;
    showHighScores();
    harness::finish();
}

TEST_F(ReplayGames, HighScoresShowsTheGameThatSetARecord) {
    player = ScriptedPlayer{};
    player.quitAt = 4000;
    player.state = 3;
    fixedGameSeed = 3001;
    int phase = 0;
    harness::RunEnd end = harness::run(
        [&](uint64_t) {
            player.onFrame();
            if (player.on) return;
            // The most bloks in one shot: the sixth row.
            if (phase == 0) {
                for (int i = 0; i < 6; ++i) harness::tap(BtnDown);
                harness::tap(BtnA);
                phase = 1;
            } else if (phase == 1 && platform::replayPlaying()) {
                sawReplay = true;
                harness::tap(BtnStart);  // the viewer leaves
                phase = 2;
            } else if (phase == 2 && !platform::replayPlaying()) {
                harness::tap(BtnX);  // and then the High Scores
                phase = 3;
            }
        },
        30000, recordThenWatchFromHighScores);
    ASSERT_EQ(end, harness::Finished);
    EXPECT_TRUE(sawReplay) << "phase " << phase << " records " << records.mostBloksInShot;
    EXPECT_EQ(saveWriteCount, writesBefore);
    EXPECT_EQ(std::memcmp(&records, &recordsBefore, sizeof records), 0);
    EXPECT_TRUE(fs::exists(recordReplayPath(5)));
}

// ---- A game that switched the blok set on its pause page ----

// The first blok's picture of each set.
const char* const firstBlok[3] = {nullptr, "data/6.png", "data/30.png"};

struct Watched {
    int playerSet;
    int shownAtStart = 0;   // the set on screen at the first frame of the replay
    bool sawSwitch = false;
    int setAfter = 0, picturesAfter = 0;
};
Watched watched[2] = {{1}, {2}};
Watched* watching = nullptr;
int switchFrame = 0;

// Recording: into the pause page at frame 40 of play, Options, one step of
// Blok Set, back to the game; then the quit request ends it.
void switchSetScript(uint64_t frame) {
    static uint64_t playFrame = 0;
    if (watching) {
        if (!platform::replayPlaying()) return;
        if (!watching->shownAtStart) watching->shownAtStart = assets.blokSet;
        if (assets.blokSet != watching->shownAtStart && !watching->sawSwitch) {
            watching->sawSwitch = true;
            switchFrame = 0;
        }
        // Back in play after the switch: the viewer leaves.
        if (watching->sawSwitch && menuLoopDepth == 0 && ++switchFrame == 30) harness::tap(BtnStart);
        return;
    }
    if (platform::frameHook == nullptr) {
        playFrame = 0;
        // The results panel.
        if (gs.endCode != Running && frame % 13 == 0) harness::tap(BtnA);
        return;
    }
    ++playFrame;
    const struct {
        uint64_t at;
        int button;
    } steps[] = {{40, BtnStart}, {80, BtnDown}, {90, BtnDown}, {100, BtnA},   // Options
                 {140, BtnDown}, {150, BtnRight},                             // Blok Set
                 {160, BtnStart}, {200, BtnStart}};                           // pause page, game
    for (const auto& step : steps)
        if (playFrame == step.at) harness::tap(step.button);
    if (playFrame > 260 && playFrame % 50 == 0 && gs.endCode == Running) harness::quitEvent();
}

int recordedSet = 0;
int setAfterRecording = 0;

void recordThenWatchBothSets() {
    startUp();
    startFreePlay();
    setAfterRecording = settings.blokSet;
    readable = readReplayFile(lastReplayPath().c_str(), &recorded, why, sizeof why);
    if (readable) {
        recordedSet = recorded.header.blokSet;
        for (Watched& w : watched) {
            settings.blokSet = w.playerSet;
            if (loadBlokSetPictures(w.playerSet, true)) break;
            watching = &w;
            watchReplay(recorded, gameForReplay(recorded.header));
            watching = nullptr;
            w.setAfter = settings.blokSet;
            w.picturesAfter = assets.blokSet;
            if (!samePixels(assets.blokImages[0], firstBlok[w.playerSet])) w.picturesAfter = -1;
        }
    }
    harness::finish();
}

// The watched game shows the set it was recorded with and the switch it made;
// afterwards the viewer's own set and its pictures are back.
TEST_F(ReplayGames, AWatchedGameShowsItsOwnBlokSetAndGivesTheViewersBack) {
    watched[0] = Watched{1};
    watched[1] = Watched{2};
    fixedGameSeed = 5;
    harness::RunEnd end = harness::run(switchSetScript, 3000, recordThenWatchBothSets);
    ASSERT_EQ(end, harness::Finished);
    ASSERT_TRUE(readable) << why;
    ASSERT_EQ(recordedSet, 1);
    ASSERT_EQ(setAfterRecording, 2) << "the script did not switch the set";
    for (const Watched& w : watched) {
        SCOPED_TRACE(w.playerSet);
        EXPECT_EQ(w.shownAtStart, 1);
        EXPECT_TRUE(w.sawSwitch);
        EXPECT_EQ(w.setAfter, w.playerSet);
        EXPECT_EQ(w.picturesAfter, w.playerSet);
    }
}

// ---- The header's claims, and the line a server reads ----

std::string goldenReplay(const char* name) { return std::string(TROKA_SOURCE_DIR) + "/tests/replays/" + name; }

struct Tampered {
    const char* name;
    const char* golden;
    void (*change)(ReplayHeader&);
    const char* line;  // after "FILE: "
};
const Tampered tampered[] = {
    {"honest", "free-play.replay", [](ReplayHeader&) {}, "Free Play, score 0: ok"},
    {"score", "free-play.replay", [](ReplayHeader& h) { h.scores[0] = 9999; },
     "Free Play, score 0: differs: the header claims a score of 9999, the game made 0"},
    {"shots", "free-play.replay", [](ReplayHeader& h) { h.shots = 6; },
     "Free Play, score 0: differs: the header claims 6 shots, the game made 1"},
    {"destroyed", "free-play.replay", [](ReplayHeader& h) { h.destroyed = 50; },
     "Free Play, score 0: differs: the header claims 50 bloks destroyed, the game destroyed 0"},
    {"time", "free-play.replay", [](ReplayHeader& h) { h.seconds = 999; },
     "Free Play, score 0: differs: the header claims a time of 999 seconds, the game's 754 frames allow at most 53"},
    // A real clock's time for its frames, and one from a machine that fell behind.
    {"time near the frames'", "free-play.replay", [](ReplayHeader& h) { h.seconds = 26; }, "Free Play, score 0: ok"},
    {"time of a slow machine", "free-play.replay", [](ReplayHeader& h) { h.seconds = 53; },
     "Free Play, score 0: ok"},
    {"hints", "free-play.replay", [](ReplayHeader& h) { h.hintsUsed = 2; },
     "Free Play, score 0: differs: the header claims 2 hints used, the game used 0"},
    {"result", "free-play.replay", [](ReplayHeader& h) { h.result = ReplayStopped; },
     "Free Play, score 0: differs: the header claims a result of 1 (stopped), the game's was 3 (abandoned)"},
    {"one player's score", "multi-player.replay", [](ReplayHeader& h) { h.scores[1] = 7; },
     "Multi-Player, scores 0 0 -1 10: differs: the header claims a score of 7 for player 2, the game made 0"},
};
std::vector<const Tampered*> verifyCases;  // the run's, chosen once
std::vector<std::string> verifyLines;
std::vector<int> verifyStatuses;

// Under emulation: the honest one, a claimed score and a player's score.
bool tamperedEmulated(const Tampered& t) {
    return std::strcmp(t.name, "honest") == 0 || std::strcmp(t.name, "score") == 0 ||
           std::strcmp(t.name, "one player's score") == 0;
}

void verifyTampered() {
    startUp();
    for (const Tampered* c : verifyCases) {
        const Tampered& t = *c;
        Replay r;
        int status = 0;
        if (readReplayFile(goldenReplay(t.golden).c_str(), &r, why, sizeof why)) {
            t.change(r.header);
            int error = 0;
            writeReplayFile("tampered.replay", r, &error);
            verifyLines.push_back(verifyLine("tampered.replay", false, &status));
        } else {
            verifyLines.push_back(why);
        }
        verifyStatuses.push_back(status);
    }
    harness::finish();
}

TEST_F(ReplayGames, VerifyNamesTheHeadersClaimThatItsGameDidNotBearOut) {
    verifyCases.clear();
    for (const Tampered& t : tampered)
        if (!harness::emulated() || tamperedEmulated(t)) verifyCases.push_back(&t);
    verifyLines.clear();
    verifyStatuses.clear();
    ASSERT_EQ(harness::run([](uint64_t) {}, 100000, verifyTampered), harness::Finished);
    ASSERT_EQ(verifyLines.size(), verifyCases.size());
    for (size_t i = 0; i < verifyLines.size(); ++i) {
        SCOPED_TRACE(verifyCases[i]->name);
        EXPECT_EQ(verifyLines[i], std::string("tampered.replay: ") + verifyCases[i]->line);
        bool ok = verifyLines[i].ends_with(": ok");
        EXPECT_EQ(verifyStatuses[i], ok ? 0 : 1);
    }
}

std::string jsonLine, unreadableJson;
Replay jsonGolden;

void verifyAsJson() {
    startUp();
    int status = 0;
    std::string path = goldenReplay("challenge-09.replay");
    readReplayFile(path.c_str(), &jsonGolden, why, sizeof why);
    jsonLine = verifyLine(path.c_str(), true, &status);
    unreadableJson = verifyLine("/nonexistent/\xff.replay", true, &status);
    harness::finish();
}

// A challenge game without hints: every best is one it would set.
TEST_F(ReplayGames, VerifyAsJsonGivesTheVerifiedGameAndItsBests) {
    ASSERT_EQ(harness::run([](uint64_t) {}, 100000, verifyAsJson), harness::Finished);
    const ReplayHeader& h = jsonGolden.header;
    nlohmann::json j = nlohmann::json::parse(jsonLine, nullptr, false);
    ASSERT_FALSE(j.is_discarded()) << jsonLine;
    EXPECT_EQ(jsonLine.find('\n'), std::string::npos);
    EXPECT_EQ(j["ok"], true);
    EXPECT_EQ(j["reason"], "");
    EXPECT_EQ(j["mode"], h.mode);
    EXPECT_EQ(j["level"], h.level);
    EXPECT_EQ(j["seed"], std::to_string(h.seed));
    EXPECT_EQ(j["rulesVersion"], h.rulesVersion);
    EXPECT_EQ(j["scores"], std::vector<int32_t>{h.scores[0]});
    EXPECT_EQ(j["shots"], h.shots);
    EXPECT_EQ(j["destroyed"], h.destroyed);
    EXPECT_EQ(j["seconds"], h.seconds);
    EXPECT_EQ(j["hintsUsed"], h.hintsUsed);
    EXPECT_EQ(j["result"], h.result);
    ASSERT_EQ(h.hintsUsed, 0);
    // A set of n bloks scores 2n - 3 at least: a shot's points are no fewer than its bloks.
    EXPECT_GE(j["bestShot"].get<int>(), j["mostBloks"].get<int>());
    EXPECT_GE(j["mostSets"].get<int>(), 1);
    EXPECT_GE(j["mostBloks"].get<int>(), 3 * j["mostSets"].get<int>());
    EXPECT_LE(j["mostBloks"].get<int>(), h.destroyed);
    EXPECT_EQ(j["creditedTime"], 0);

    nlohmann::json bad = nlohmann::json::parse(unreadableJson, nullptr, false);
    ASSERT_FALSE(bad.is_discarded()) << unreadableJson;
    EXPECT_EQ(bad["ok"], false);
    EXPECT_EQ(bad["reason"], "cannot be read: cannot open it: No such file or directory");
}

// ---- Bad files ----

Replay smallReplay() {
    Replay r;
    r.header.rulesVersion = RulesVersion;
    std::strcpy(r.header.gameVersion, "1.0.0");
    r.header.frames = 400;
    r.header.shots = 3;
    r.events = {{10, 0, (uint8_t)((int)BtnA | (int)ReplayDown)}, {11, 0, BtnA}, {200, 1, (uint8_t)((int)BtnLeft | (int)ReplayDown)}};
    r.ticks = {{30, 1}, {60, 2}};
    r.checks = {1, 2, 3};
    return r;
}

void put32At(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = (uint8_t)(v >> (8 * i));
}

TEST(ReplayFile, BadFilesSayWhatIsWrong) {
    const std::vector<uint8_t> good = encodeReplay(smallReplay());
    // Offsets into the header: magic 8, format 4, rules 4, version 16, mode,
    // level, seed 8, then six fields, the date 8, six scores, six outcome values.
    const size_t format = 8, rules = 12, mode = 32, frames = 224, counts = 228;
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* message;  // the start of the line
    };
    auto with = [&](size_t at, uint32_t v) {
        std::vector<uint8_t> b = good;
        put32At(b, at, v);
        return b;
    };
    std::vector<uint8_t> trailing = good;
    trailing.push_back(0);
    std::vector<uint8_t> wrongMagic = good;
    wrongMagic[0] = 'X';
    std::vector<uint8_t> lateEvent = good;
    lateEvent[counts + 12] = 0x7f;  // the first event's frame delta: past the end once summed
    put32At(lateEvent, frames, 100);
    put32At(lateEvent, counts + 8, 1);  // checks for 100 frames
    const Case cases[] = {
        {"empty", {}, "empty file"},
        {"wrong magic", wrongMagic, "not a Troka replay"},
        {"a text file", {'h', 'e', 'l', 'l', 'o', '\n'}, "not a Troka replay"},
        {"magic only", std::vector<uint8_t>(good.begin(), good.begin() + 8), "cut short"},
        {"half the header", std::vector<uint8_t>(good.begin(), good.begin() + 70), "cut short"},
        {"body cut", std::vector<uint8_t>(good.begin(), good.end() - 5), "cut short"},
        {"newer format", with(format, ReplayFormatVersion + 1), "made by a newer Troka"},
        // Its check values hash other bytes: refused, never played to a false "differs".
        {"format 1", with(format, 1), "made by an older Troka"},
        {"other rules", with(rules, RulesVersion + 1), "recorded under other rules"},
        {"impossible mode", with(mode, 9), "damaged: impossible mode"},
        {"absurd length", with(frames, 0x7fffffff), "damaged: impossible length"},
        {"absurd event count", with(counts, 0xfffffff0u), "damaged: absurd counts"},
        {"check count off", with(counts + 8, 7), "damaged: absurd counts"},
        {"event past the end", lateEvent, "damaged: event 0"},
        {"bytes after the end", trailing, "damaged: 1 bytes after the end"},
    };
    Replay r;
    char line[200];
    ASSERT_TRUE(decodeReplay(good.data(), good.size(), &r, line, sizeof line)) << line;
    EXPECT_EQ(encodeReplay(r), good);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        line[0] = 0;
        EXPECT_FALSE(decodeReplay(c.bytes.data(), c.bytes.size(), &r, line, sizeof line));
        EXPECT_EQ(std::string(line).rfind(c.message, 0), 0u) << line;
        EXPECT_EQ(std::strchr(line, '\n'), nullptr);
    }
    EXPECT_FALSE(readReplayFile("/nonexistent/troka.replay", &r, line, sizeof line));
    EXPECT_STREQ(line, "cannot open it: No such file or directory");
    EXPECT_FALSE(readReplayFile("/", &r, line, sizeof line));
    EXPECT_STREQ(line, "not a file");
}

}  // namespace
