// The golden replays checked the way `troka --verify` checks them: nobody sees
// the game, so nothing is presented, paced or heard, but every frame is played
// and drawn. Reports frames of play a second and how many times real time
// (30 frames a second) that is; start-up is not counted.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "app/assets.h"
#include "app/replayfile.h"
#include "modes/challenges.h"
#include "modes/watch.h"
#include "platform/platform.h"

namespace {

std::vector<Replay> goldenReplays() {
    std::vector<std::string> paths;
    for (const auto& entry : std::filesystem::directory_iterator(TROKA_SOURCE_DIR "/tests/replays"))
        if (entry.path().extension() == ".replay") paths.push_back(entry.path().string());
    std::sort(paths.begin(), paths.end());
    std::vector<Replay> replays;
    for (const std::string& path : paths) {
        Replay r;
        char why[200];
        if (readReplayFile(path.c_str(), &r, why, sizeof why)) replays.push_back(r);
    }
    return replays;
}

void BM_VerifyGoldenReplays(benchmark::State& state) {
    const std::vector<Replay> replays = goldenReplays();
    if (replays.empty()) state.SkipWithError("no golden replays");
    // As --verify starts up: unseen, and without music or sound to play.
    platform::unseen = true;
    const int tracks = assets.trackCount;
    Mix_Chunk* sound = assets.explosionSound;
    assets.trackCount = 0;
    assets.explosionSound = nullptr;
    int64_t frames = 0;
    for (auto _ : state) {
        for (const Replay& r : replays) {
            if (!verifyReplay(r, gameForReplay(r.header)).matched) state.SkipWithError("a replay differs");
            frames += r.header.frames;
        }
    }
    platform::unseen = false;
    assets.trackCount = tracks;
    assets.explosionSound = sound;
    state.counters["frames/s"] = benchmark::Counter((double)frames, benchmark::Counter::kIsRate);
    state.counters["x real time"] = benchmark::Counter(frames / 30.0, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_VerifyGoldenReplays)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
