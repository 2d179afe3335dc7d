#include "core/review.h"

#include "core/expert.h"

ReviewShot reviewShot(const RulesState& before, ShotPlace made, ShotPlace from) {
    ReviewShot r{};
    r.before = before;
    r.player = before.currentPlayer;
    r.made = made;
    r.madePoints =
        shotOutcome(before.board, made.side, made.position, before.loaded, before.missPenalty).scoreChange;
    // Alone, the Expert may give up points now for more later; the single-
    // player modes count what each shot makes (No-Miss ends at a miss,
    // challenges count shots), so there the best is the most points now.
    SeatView view{before.board, before.loaded, before.next, before.missPenalty, from, playsTurns(before),
                  before.turnsLeft};
    ShotChoice best = playsTurns(before) ? expertShotWithin(view, ExpertReview)
                                         : bestShot(before.board, before.loaded, before.missPenalty, from);
    r.best = best.place;
    r.bestPoints = best.scoreChange;
    r.missed = r.bestPoints > r.madePoints ? r.bestPoints - r.madePoints : 0;
    return r;
}

std::vector<ReviewShot> reviewTurns(const RulesState& start, const ShotPlace* shots, int count) {
    std::vector<ReviewShot> out;
    RulesState s = start;
    ShotPlace from{Top, 1};
    for (int i = 0; i < count; ++i) {
        out.push_back(reviewShot(s, shots[i], from));
        s = playTurn(s, shots[i].side, shots[i].position).after;
        from = shots[i];
    }
    return out;
}

ReviewSummary summarise(const std::vector<ReviewShot>& shots, const bool* countSeat) {
    ReviewSummary s{};
    for (const ReviewShot& r : shots) {
        if (countSeat && (r.player < 1 || r.player > 6 || !countSeat[r.player - 1])) continue;
        ++s.shots;
        if (r.madePoints >= r.bestPoints - ReviewCloseEnough) ++s.close;
        s.missed += r.missed;
    }
    s.accuracy = s.shots ? s.close * 100 / s.shots : 0;
    return s;
}

std::vector<int> worstFirst(const std::vector<ReviewShot>& shots) {
    std::vector<int> order;
    for (int i = 0; i < (int)shots.size(); ++i) {
        if (shots[i].missed <= 0) continue;
        // Insertion: a game has a few hundred shots at most.
        order.push_back(i);
        for (int k = (int)order.size() - 1; k > 0 && shots[order[k - 1]].missed < shots[i].missed; --k)
            order[k] = order[k - 1], order[k - 1] = i;
    }
    return order;
}
