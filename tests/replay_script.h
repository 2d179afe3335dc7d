// A scripted player for whole recorded games: it moves, fires, pauses, looks
// at the goal, answers the dialogs and lets the clocks tick, from a seed of its
// own. The replay round trips and the golden replays' recorder share it.
#pragma once

#include <cstdint>

#include "engine/gamestate.h"
#include "harness.h"
#include "modes/results.h"
#include "platform/buttons.h"
#include "platform/platform.h"
#include "ui/menuloop.h"

struct ScriptedPlayer {
    uint32_t state = 1;
    int quitAt = 1500;  // frames in: the quit request (its handheld meaning ends the game)
    bool on = true;
    uint64_t frames = 0;
    int held = -1;
    uint64_t quietUntil = 0;

    uint32_t next() {
        state = state * 1103515245u + 12345u;
        return state >> 16;
    }

    // Call from the harness's onFrame while a game is wanted.
    void onFrame() {
        if (!on) return;
        ++frames;
        if (platform::liveTimers() > 0 && frames % 30 == 0) platform::tickTimers();
        // On the pause page only START, which returns to the game.
        if (menuLoopDepth > 0) {
            if (held >= 0) harness::release(held);
            held = -1;
            if (frames % 20 == 0) harness::tap(BtnStart);
            return;
        }
        // Then the quit request, again until it ends the game, and A for the results.
        if ((int)frames >= quitAt) {
            if (((int)frames - quitAt) % 100 == 0) harness::quitEvent();
            else if (frames % 13 == 0 && gs.shooter.ready) harness::tap(BtnA);
            return;
        }
        // Pausing and the goal once play has begun (not in the goal's Yes/No),
        // alone in their frame: a direction or A read on the pause page would
        // pick another item than "Return to Game".
        bool playing = platform::frameHook != nullptr;
        if (frames < quietUntil) return;
        if (playing && gs.shooter.ready && (frames % 400 == 200 || frames % 600 == 300)) {
            if (held >= 0) harness::release(held);
            held = -1;
            harness::tap(frames % 400 == 200 ? BtnStart : BtnSelect);
            quietUntil = frames + 30;
            return;
        }
        if (frames % 600 == 330) harness::tap(BtnB);  // the goal put away
        // Fire only once the last shot has landed: play drains the queue, and
        // taps that keep coming during every flight would never let it end.
        else if (frames % 13 == 0 && gs.shooter.ready) harness::tap(playing && next() % 4 == 0 ? BtnX : BtnA);
        if (frames % 5 == 0) {
            if (held >= 0) {
                harness::release(held);
                held = -1;
            } else {
                static const int directions[4] = {BtnUp, BtnDown, BtnLeft, BtnRight};
                held = directions[next() % 4];
                harness::press(held);
            }
        }
    }
};
