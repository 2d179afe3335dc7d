// The countdown's ticks are the replay's word, so the verifier holds them to
// the frames the clock ran: a game whose clock was held back is refused, an
// honest one verifies however fast its machine ticked or long it paused.
#include <gtest/gtest.h>

#include <string>

#include "app/replayfile.h"
#include "app/savefile.h"
#include "app/startup.h"
#include "engine/gamestate.h"
#include "engine/replay.h"
#include "modes/modes.h"
#include "platform/platform.h"
#include "replay_script.h"
#include "scenario.h"

namespace {

// How the ticks of a recorded game reach it: as the machine gave them, or
// changed on their way to the clock.
enum TickStream { Honest, TwiceAsFast, NoneForTwoMinutes, OneInFiveDropped };

ScriptedPlayer clockPlayer;
TickStream stream = Honest;
bool pauses = false;
int ticksSeen = 0;
int pausedFrames = 0;
std::string line;
Replay clockRecorded;

void onFrame(uint64_t frame) {
    clockPlayer.onFrame();
    if (menuLoopDepth > 0) ++pausedFrames;
    // To the pause page now and then; the player returns from it.
    if (pauses && frame % 250 == 100 && menuLoopDepth == 0 && platform::frameHook) harness::tap(BtnStart);
    int pending = pendingClockTicks.load();
    switch (stream) {
        case Honest: break;
        case TwiceAsFast:
            if (pending > 0) pendingClockTicks.fetch_add(pending);
            break;
        case NoneForTwoMinutes:
            if (frame < 3600) pendingClockTicks.store(0);
            break;
        case OneInFiveDropped:
            if (pending > 0 && ++ticksSeen % 5 == 0) pendingClockTicks.store(0);
            break;
    }
}

void recordThenVerifyLine() {
    startUp();
    startFixedTimer();
    clockPlayer.on = false;
    char why[200];
    int status = 0;
    if (readReplayFile(lastReplayPath().c_str(), &clockRecorded, why, sizeof why))
        line = verifyLine(lastReplayPath().c_str(), false, &status);
    else
        line = why;
    harness::finish();
}

using ReplayClock = ScenarioTest;

TEST_F(ReplayClock, TicksMustKeepUpWithTheFramesTheClockRan) {
    struct Case {
        const char* name;
        TickStream stream;
        int frames;           // of the run, pauses included
        const char* verdict;  // in the verifier's line
    } cases[] = {
        {"honest, stopped only on the pause page", Honest, 1200, ": ok"},
        {"a slow machine's: more ticks a frame", TwiceAsFast, 1200, ": ok"},
        {"none for two minutes", NoneForTwoMinutes, 3700,
         "differs: the clock went down 0 seconds by frame 150, its frames ask at least 4"},
        {"one in five dropped", OneInFiveDropped, 1200, "differs: the clock went down "},
    };
    for (const Case& c : cases) {
        // Under emulation: not the two-minute one, three times the others' frames.
        if (harness::emulated() && c.stream == NoneForTwoMinutes) continue;
        SCOPED_TRACE(c.name);
        clockPlayer = ScriptedPlayer{};
        clockPlayer.quitAt = c.frames;
        clockPlayer.state = 13;
        fixedGameSeed = 13001;
        stream = c.stream;
        pauses = c.stream == Honest;
        ticksSeen = pausedFrames = 0;
        line.clear();
        ASSERT_EQ(harness::run(onFrame, 30000, recordThenVerifyLine), harness::Finished);
        EXPECT_NE(line.find(c.verdict), std::string::npos) << line;
        if (c.stream == Honest) {
            // The honest game did pause, and its clock did tick.
            EXPECT_GT(pausedFrames, 30);
            EXPECT_FALSE(clockRecorded.ticks.empty());
        }
        harness::cleanUp();
        harness::makeWorkDir();
    }
}

}  // namespace
