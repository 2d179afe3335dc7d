/*
 * Runs the dialogs and the button wait on scripted input and checks their answers, their timing
 * and the pixels they leave. Each test gives harness::run a per-frame callback, a limit and a
 * body; the body starts the program, calls a dialog that blocks until answered, then calls
 * harness::finish. Input is queued before the dialog opens or sent from the callback while it
 * waits. The bodies capture nothing, so results come back through globals and static locals and
 * are checked after the run.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/savefile.h"
#include "app/startup.h"
#include "engine/gamestate.h"
#include "scenario.h"
#include "platform/platform.h"
#include "ui/dialogs.h"
#include "ui/draw.h"

namespace {

using Dialogs = ScenarioTest;

// Each script is pushed before the dialog opens; the answer comes from the
// first button that means something to it.
struct Answer {
    std::vector<std::pair<int, bool>> presses;  // button (-1 quit), down
    int expected;
};

// In the last case the release of A has to be passed over too; the press of B is what ends the
// dialog.
std::vector<Answer> yesNoCases = {
    {{{BtnA, true}}, 1},
    {{{BtnB, true}}, 1},
    {{{BtnClick, true}}, 1},
    {{{BtnStart, true}}, 0},
    {{{BtnX, true}}, 0},
    {{{BtnY, true}}, 0},
    {{{-1, true}}, 0},
    // Buttons that mean nothing to it, then a yes.
    {{{BtnL, true}, {BtnR, true}, {BtnSelect, true}, {BtnUp, true}, {BtnDownLeft, true},
      {BtnVolUp, true}, {BtnVolDown, true}, {BtnA, false}, {BtnB, true}},
     1},
};
std::vector<int> answers;

// Only queues the events, so it must come before the dialog call, which blocks until it reads an
// answer.
void pushScript(const Answer& a) {
    for (auto [b, down] : a.presses) {
        if (b < 0)
            harness::quitEvent();
        else
            platform::pushButton(b, down);
    }
}

TEST_F(Dialogs, YesNoAnswersByButton) {
    answers.clear();
    harness::RunEnd end = harness::run([](uint64_t) {}, 200, [] {
        startUp();
        for (const Answer& a : yesNoCases) {
            pushScript(a);
            answers.push_back(askYesNo("Explode 75 Troka"));
        }
        harness::finish();
    });
    ASSERT_EQ(end, harness::Finished);
    // A size mismatch has to stop the test here, because the loop below indexes both lists
    // together.
    ASSERT_EQ(answers.size(), yesNoCases.size());
    for (size_t i = 0; i < answers.size(); ++i) EXPECT_EQ(answers[i], yesNoCases[i].expected) << "case " << i;
}

TEST_F(Dialogs, UnansweredDialogWaitsFrameByFrame) {
    // Nothing pending: the dialog keeps waiting, one frame at a time.
    int frames = 0;
    harness::RunEnd end = harness::run(
        [&](uint64_t) {
            // The thirtieth frame sends the answer; the count still being 30 afterwards shows that
            // the dialog returned without waiting for another frame.
            if (++frames == 30) harness::tap(BtnX);
        },
        200, [] {
            startUp();
            answers.assign(1, askYesNo("Have Fun!"));
            harness::finish();
        });
    ASSERT_EQ(end, harness::Finished);
    EXPECT_EQ(frames, 30);
    EXPECT_EQ(answers[0], 0);
}

TEST_F(Dialogs, PanelLayoutFollowsTheWiderText) {
    static int hintWidth;
    harness::RunEnd end = harness::run([](uint64_t) {}, 200, [] {
        startUp();
        SDL_Surface* h = renderTextMedium("; < :OK", 255, 255, 255);
        hintWidth = h->w;
        SDL_FreeSurface(h);
        // Black everywhere, so that any other colour found outside the panel later was drawn by
        // the dialog.
        SDL_FillRect(assets.screen, nullptr, 0);
        platform::pushButton(BtnA, true);
        showOk("ok");  // narrower than the hint
        harness::finish();
    });
    ASSERT_EQ(end, harness::Finished);
    // The panel is the wider text plus 6 pixels, centred: a hint 60 wide would give 66 and start
    // at (320 - 66) / 2 = 127.
    int w = hintWidth + 6;
    int x = centredX(w);
    Uint32 white = harness::rgb(255, 255, 255);
    // The frame's left and right edges, and the divider under the message.
    EXPECT_EQ(harness::pixel(x + 1, 110), white);
    EXPECT_EQ(harness::pixel(x + w - 1, 110), white);
    EXPECT_EQ(harness::pixel(x + 10, 120), white);
    EXPECT_EQ(harness::pixel(x + 10, 137), white);
    // Outside the panel nothing is drawn.
    EXPECT_EQ(harness::countNot(0, 0, 319, 100, harness::rgb(0, 0, 0)), 0);
    EXPECT_EQ(harness::countNot(0, 139, 319, 239, harness::rgb(0, 0, 0)), 0);
    EXPECT_EQ(harness::countNot(0, 101, x - 1, 138, harness::rgb(0, 0, 0)), 0);
}

TEST_F(Dialogs, WaitForButtonReturnsAnyButtonButTheVolumeKeys) {
    static std::vector<int> got;
    got.clear();
    harness::RunEnd end = harness::run([](uint64_t) {}, 200, [] {
        startUp();
        for (int b : {BtnUp, BtnSelect, BtnL, BtnR, BtnDownRight, BtnY}) {
            // Four volume events lie ahead of each button, and waitForButton has to get past them
            // before it returns.
            platform::pushButton(BtnVolUp, true);
            platform::pushButton(BtnVolUp, false);
            platform::pushButton(BtnVolDown, true);
            platform::pushButton(BtnVolDown, false);
            platform::pushButton(b, true);
            got.push_back(waitForButton());
        }
        harness::finish();
    });
    ASSERT_EQ(end, harness::Finished);
    EXPECT_EQ(got, (std::vector<int>{BtnUp, BtnSelect, BtnL, BtnR, BtnDownRight, BtnY}));
}

TEST_F(Dialogs, ReleasesClearHeldDirectionsAndVolumeMovesPerFrame) {
    static int volumeAfter;
    int frame = 0;
    harness::RunEnd end = harness::run(
        [&](uint64_t) {
            ++frame;
            if (frame == 1) {
                harness::release(BtnLeft);
                harness::release(BtnUpRight);
                harness::press(BtnVolUp);
            }
            if (frame == 5) harness::release(BtnVolUp);
            // Three frames pass between the volume key's release and this closing tap, so a volume
            // that kept stepping would end above 92.
            if (frame == 8) harness::tap(BtnA);
        },
        200, [] {
            startUp();
            settings.volume = 80;
            settings.buttonVolume = 80;
            // Set by hand, as if all four were held when the dialog opened. The two releases on
            // frame 1 clear left, up and right; down gets none and stays.
            gs.input.held.left = gs.input.held.up = gs.input.held.right = gs.input.held.down = true;
            showOk("Have Fun!");
            volumeAfter = settings.volume;
            harness::finish();
        });
    ASSERT_EQ(end, harness::Finished);
    EXPECT_FALSE(gs.input.held.left);
    EXPECT_FALSE(gs.input.held.up);
    EXPECT_FALSE(gs.input.held.right);
    EXPECT_TRUE(gs.input.held.down);
    EXPECT_EQ(gs.input.volumeStep, 0);
    // Held over four frame waits: four steps of 3.
    EXPECT_EQ(volumeAfter, 92);
    EXPECT_EQ(settings.buttonVolume, 92);
}

}  // namespace
