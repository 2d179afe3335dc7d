#include "core/selfplay.h"

namespace {
ShotChoice bySkill(const void* context, int seat, const RulesState&, const SeatView& view, uint32_t& random) {
    return chooseShot(static_cast<const Skill*>(context)[seat], view, random);
}
}  // namespace

MatchResult playMatch(const Skill* seats, int seatCount, int turnLimit, uint32_t seed) {
    return playMatchWith(bySkill, seats, seatCount, turnLimit, seed);
}

MatchResult playMatchWith(SeatChooser choose, const void* context, int seatCount, int turnLimit, uint32_t seed) {
    MatchResult m{};
    if (seatCount < 1) seatCount = 1;
    if (seatCount > 6) seatCount = 6;

    // As the first game after start-up: dealt over the start-up board, the
    // computers' one generator seeded from the deal.
    RulesState game = newGame(startUpState().board, seed, seatCount, turnLimit);
    uint32_t mind = computerSeed(game.board);
    m.first = game.currentPlayer - 1;
    ShotPlace from{Top, 1};

    // Shots into empty lines keep the turn; a cap keeps a stubborn seat finite.
    for (int shots = 0; game.turnsLeft > 0 && shots < 20 * turnLimit + 100; ++shots) {
        const int seat = game.currentPlayer - 1;
        SeatView v = seatView(game, from);
        ShotChoice c = choose(context, seat, game, v, mind);
        ++m.shots[seat];
        from = c.place;
        game = playTurn(game, c.place.side, c.place.position).after;
    }

    for (int s = 0; s < seatCount; ++s) m.scores[s] = game.scores[s + 1];
    int best = 0;
    m.winner = 0;
    for (int s = 1; s < seatCount; ++s) {
        if (m.scores[s] > m.scores[best]) best = s, m.winner = s;
        else if (m.scores[s] == m.scores[best]) m.winner = -1;
    }
    return m;
}
