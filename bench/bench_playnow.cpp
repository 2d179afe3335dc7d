// Play Now's pairing with a crowd waiting: what one pair costs the server.
#include <benchmark/benchmark.h>

#include <random>

#include "server/playnow.h"

namespace {

constexpr int Crowd = 10000;

// A crowd nobody in which can meet anybody else: a point apart, no gap.
PlayNowRules apart() {
    PlayNowRules rules;
    rules.gap = 0.5;
    rules.gapPerSecond = 0;
    return rules;
}

// One more player arrives next to somebody in a waiting crowd of 10,000:
// found, paired, both out; then the partner queues again so the crowd stays.
void BM_PlayNowPairANewcomer(benchmark::State& state) {
    PlayNowQueue q;
    PlayNowRules rules = apart();
    for (int i = 1; i <= Crowd; ++i) queueAdd(q, {i, 1000.0 + i, 0, 0, 0});
    std::mt19937 random(7);
    int64_t newcomer = Crowd + 1;
    for (auto _ : state) {
        int64_t near = 1 + (int64_t)(random() % Crowd);
        queueAdd(q, {newcomer, 1000.0 + (double)near + 0.25, 0, 0, 0});
        int64_t partner = queuePartner(q, newcomer, 0, rules);
        PlayNowEntry back = *queueFind(q, partner);
        queueRemove(q, newcomer);
        queueRemove(q, partner);
        benchmark::DoNotOptimize(partner);
        queueAdd(q, back);
    }
    state.counters["pairs/s"] = benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PlayNowPairANewcomer);

// The clock's sweep over 10,000 waiting with ratings spread as players'
// are: all paired at once, closest first. Time per pair.
void BM_PlayNowSweepACrowd(benchmark::State& state) {
    std::mt19937 random(11);
    std::normal_distribution<double> ratings(1500, 250);
    int64_t pairs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        PlayNowQueue q;
        for (int i = 1; i <= Crowd; ++i) queueAdd(q, {i, ratings(random), 0, 0, 0});
        state.ResumeTiming();
        pairs += (int64_t)queueSweep(q, 0, PlayNowRules{}).size();
    }
    state.counters["pairs"] = (double)pairs / (double)state.iterations();
    state.counters["per pair"] = benchmark::Counter((double)pairs, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PlayNowSweepACrowd)->Unit(benchmark::kMillisecond);

// The sweep when nobody can meet: what the clock pays every quarter second
// for 10,000 players waiting.
void BM_PlayNowSweepNobodyMeets(benchmark::State& state) {
    PlayNowQueue q;
    PlayNowRules rules = apart();
    for (int i = 1; i <= Crowd; ++i) queueAdd(q, {i, 1000.0 + i, 0, 0, 0});
    for (auto _ : state) benchmark::DoNotOptimize(queueSweep(q, 0, rules));
}
BENCHMARK(BM_PlayNowSweepNobodyMeets)->Unit(benchmark::kMicrosecond);

}  // namespace
