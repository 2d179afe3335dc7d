// The rules core alone: what a hint or a computer player pays per shot.
#include <benchmark/benchmark.h>

#include <vector>

#include "core/coach.h"
#include "core/review.h"
#include "core/rules.h"
#include "core/selfplay.h"

namespace {

// A full board with no set anywhere until a shot makes one: kinds cycle so
// that no two neighbours match.
BoardKinds fullBoard() {
    BoardKinds b;
    for (int c = 0; c < BoardSize; ++c)
        for (int r = 0; r < BoardSize; ++r) b.kind[c][r] = 1 + (c + 2 * r) % 6;
    return b;
}

void BM_CoreOneShot(benchmark::State& state) {
    const BoardKinds board = fullBoard();
    for (auto _ : state) {
        ShotOutcome out = shotOutcome(board, Top, 4, 2, 0);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_CoreOneShot);

// Every place round the edge, as the coach asks before it answers.
void BM_CoreAllFortyPlaces(benchmark::State& state) {
    const BoardKinds board = fullBoard();
    for (auto _ : state) {
        int best = -1000;
        for (int side = 0; side < 4; ++side)
            for (int p = 1; p <= BoardSize; ++p) {
                ShotOutcome out = shotOutcome(board, (ShooterSide)side, p, 3, 0);
                if (out.scoreChange > best) best = out.scoreChange;
            }
        benchmark::DoNotOptimize(best);
    }
}
BENCHMARK(BM_CoreAllFortyPlaces);

}  // namespace

// One computer decision at each skill, on a full board.
void BM_ComputerDecision(benchmark::State& state) {
    SeatView v;
    v.board = fullBoard();
    v.loaded = 3;
    v.next = 5;
    v.missPenalty = 0;
    v.from = ShotPlace{Top, 1};
    v.othersPlayNext = true;
    uint32_t random = 1;
    for (auto _ : state) {
        ShotChoice c = chooseShot((Skill)state.range(0), v, random);
        benchmark::DoNotOptimize(c);
    }
}
BENCHMARK(BM_ComputerDecision)->Arg(Easy)->Arg(Normal)->Arg(Hard)->Arg(Expert);

// The coach's answer, as H asks for it.
void BM_HintBestShot(benchmark::State& state) {
    const BoardKinds board = fullBoard();
    for (auto _ : state) {
        ShotChoice c = bestShot(board, 3, 0, ShotPlace{Top, 1});
        benchmark::DoNotOptimize(c);
    }
}
BENCHMARK(BM_HintBestShot);

// The Expert on the boards of real games: every decision of a two-player
// match against Hard, from the first turn to the last, as the review asks it
// of every shot of a game.
void BM_ExpertThroughAGame(benchmark::State& state) {
    RulesState start = newGame(startUpState().board, 4242, 2, 20);
    ShotPlace shots[200];
    int count = 0;
    RulesState s = start;
    uint32_t random = computerSeed(s.board);
    ShotPlace from{Top, 1};
    while (s.turnsLeft > 0 && count < 200) {
        SeatView v{s.board, s.loaded, s.next, s.missPenalty, from, true, s.turnsLeft};
        ShotChoice c = chooseShot(s.currentPlayer == 1 ? Expert : Hard, v, random);
        shots[count++] = c.place;
        from = c.place;
        s = playTurn(s, c.place.side, c.place.position).after;
    }
    for (auto _ : state) {
        std::vector<ReviewShot> review = reviewTurns(start, shots, count);
        benchmark::DoNotOptimize(review.data());
    }
    state.counters["shots"] = count;
}
BENCHMARK(BM_ExpertThroughAGame)->Unit(benchmark::kMillisecond);

// Each of the Expert's decisions in a real match against Hard, as a turn
// waits for them: a board emptier than the full one above, turns running out.
void BM_ExpertDecisionsOfAGame(benchmark::State& state) {
    RulesState s = newGame(startUpState().board, 4242, 2, 20);
    std::vector<SeatView> views;
    uint32_t random = computerSeed(s.board);
    ShotPlace from{Top, 1};
    for (int shots = 0; s.turnsLeft > 0 && shots < 200; ++shots) {
        SeatView v = seatView(s, from);
        if (s.currentPlayer == 1) views.push_back(v);
        ShotChoice c = chooseShot(s.currentPlayer == 1 ? Expert : Hard, v, random);
        from = c.place;
        s = playTurn(s, c.place.side, c.place.position).after;
    }
    for (auto _ : state)
        for (const SeatView& v : views) {
            ShotChoice c = expertShot(v);
            benchmark::DoNotOptimize(c);
        }
    state.counters["decision"] = benchmark::Counter((double)views.size(),
                                                    benchmark::Counter::kIsIterationInvariantRate |
                                                        benchmark::Counter::kInvert);
}
BENCHMARK(BM_ExpertDecisionsOfAGame)->Unit(benchmark::kMillisecond);
