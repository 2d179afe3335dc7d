// Cost of a play frame and of resolving a crowded line, under the dummy
// video and audio drivers (the handheld has about a twentieth of this CPU).
#include <benchmark/benchmark.h>

#include <SDL.h>
#include <cstdlib>
#include <cstring>

#include "app/startup.h"
#include "engine/gamestate.h"
#include "engine/render.h"
#include "engine/scoring.h"
#include "harness.h"
#include "modes/modes.h"
#include "platform/platform.h"
#include "ui/draw.h"

namespace {

void playSetUp() {
    gs.mode = FreePlay;
    gs.rules = dealt(gs.rules);
    freshBoardView();
    refillBackdrop(400);
    gs.rules.loaded = 3;
    gs.rules.next = 5;
    gs.rules.scores[1] = 12345;
    for (int i = 0; i < 6; ++i) gs.rules.stats.destroyedByKind[i] = 10 + i;
    gs.rules.stats.destroyedTotal = 75;
}

void BM_PlayFrame(benchmark::State& state) {
    playSetUp();
    for (auto _ : state) {
        renderGameFrame();
        presentFrame();
    }
}
BENCHMARK(BM_PlayFrame);

void BM_RenderGameFrame(benchmark::State& state) {
    playSetUp();
    for (auto _ : state) renderGameFrame();
}
BENCHMARK(BM_RenderGameFrame);

// The flip alone: the desktop library's copy of the 16-bit screen to its window.
void BM_PresentOnly(benchmark::State& state) {
    playSetUp();
    renderGameFrame();
    for (auto _ : state) presentFrame();
}
BENCHMARK(BM_PresentOnly);

// The parts of the frame, to see where the time goes.
void BM_FrameWithoutPanel(benchmark::State& state) {
    playSetUp();
    for (auto _ : state) {
        SDL_FillRect(assets.screen, nullptr, palette.black);
        drawBackdrop();
        drawShooter();
        drawBoard();
    }
}
BENCHMARK(BM_FrameWithoutPanel);

void BM_StandardPanel(benchmark::State& state) {
    playSetUp();
    for (auto _ : state) drawStandardPanel();
}
BENCHMARK(BM_StandardPanel);

void BM_PanelTextOnly(benchmark::State& state) {
    playSetUp();
    for (auto _ : state) {
        // The panel's ten texts and numbers, nothing else.
        drawTextSmall(assets.screen, "High Score:", 246, 6, 255, 255, 255);
        drawNumberSmall(assets.screen, 0, 246, 22, 255, 255, 255);
        drawTextSmall(assets.screen, "Score:", 246, 36, 255, 255, 255);
        drawNumberSmall(assets.screen, 12345, 246, 52, 255, 255, 255);
        drawTextSmall(assets.screen, "Next:", 246, 64, 255, 255, 255);
        drawTextSmall(assets.screen, "Troka:", 246, 103, 255, 255, 255);
        drawNumberSmall(assets.screen, 75, 286, 104, 255, 255, 255);
        for (int i = 0; i < 6; ++i) drawNumberSmall(assets.screen, 10 + i, 286, 124 + 19 * i, 255, 255, 255);
    }
}
BENCHMARK(BM_PanelTextOnly);

// A shot down column 0 completes ten horizontal triples: ten sets at once.
Board crowdedCells;
RulesState crowded;
Turn crowdedTurn;
void makeCrowded() {
    playSetUp();
    for (int r = 0; r < BoardSize; ++r)
        for (int c = 0; c < 3; ++c) gs.rules.board.kind[c][r] = 1 + r % 2;
    for (int r = 0; r < BoardSize; ++r)
        if (gs.rules.board.kind[3][r] == 1 + r % 2) gs.rules.board.kind[3][r] = 3 + r % 2;
    // The column before the push: one place up, the bottom cell free.
    for (int r = 0; r < BoardSize - 1; ++r) gs.rules.board.kind[0][r] = 1 + (r + 1) % 2;
    gs.rules.board.kind[0][BoardSize - 1] = 0;
    gs.rules.loaded = 1;
    crowded = gs.rules;
    crowdedTurn = playTurn(crowded, Top, 1);
    std::memcpy(&crowdedCells, &gs.board, sizeof crowdedCells);
}

void resolveCrowded(benchmark::State& state) {
    gs.rules = crowded;
    std::memcpy(&gs.board, &crowdedCells, sizeof crowdedCells);
    resolveShot(crowdedTurn);
    if (gs.lastShot.setCount != 10) state.SkipWithError("expected ten sets");
}

void BM_ResolveCrowdedLine(benchmark::State& state) {
    makeCrowded();
    for (auto _ : state) resolveCrowded(state);
}
BENCHMARK(BM_ResolveCrowdedLine);

// The same without a screen: sets, scoring and records alone, no drawing.
void BM_ResolveCrowdedLineLogic(benchmark::State& state) {
    makeCrowded();
    SDL_Surface* screen = assets.screen;
    assets.screen = nullptr;
    for (auto _ : state) resolveCrowded(state);
    assets.screen = screen;
}
BENCHMARK(BM_ResolveCrowdedLineLogic);

}  // namespace

int main(int argc, char** argv) {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    harness::makeWorkDir();
    // Nothing sleeps: frame waits, start-up delays and timers are the test kind.
    platform::testHooks.active = true;
    platform::testHooks.manualTimers = true;
    startUp();
    Mix_HaltMusic();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    harness::cleanUp();
    return 0;
}
