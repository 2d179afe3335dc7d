/*
 * Compares each shot of a played game with the best one found for it and shows the result as a
 * page to step through. The recorded shots go through reviewGame, and its list feeds both
 * reviewSummary and showReview. The caller hands the list and its summary to the page together, so
 * both must come from the same game. showReview owns the current index and the button loop, and
 * drawReview paints the whole page afresh from that index whenever it changes.
 */
#include "modes/review.h"

#include <SDL.h>
#include <cstdio>

#include "app/assets.h"
#include "app/controls.h"
#include "platform/platform.h"
#include "ui/draw.h"

bool reviewHeld = false;

namespace {


// Where the play view puts a cell and a shooter place, so that the board
// reads as it did in play.
int cellAt(int index) { return 16 * index + 40; }

// Positions run one ahead of cell indices: position 1 gives 16 + 24 = 40, the same pixel as
// cellAt(0). Left shares the default branch, so x and y are set for any side value.
void placeOf(ShotPlace p, int* x, int* y) {
    int along = 16 * p.position + 24;
    switch (p.side) {
        case Top: *x = along, *y = 5; break;
        case Right: *x = 219, *y = along; break;
        case Bottom: *x = along, *y = 219; break;
        case Left:
        default: *x = 5, *y = along; break;
    }
}

// A frame round a shooter place, the blok in hand drawn in it for the shot made.
void markPlace(SDL_Surface* s, ShotPlace p, BlokType kind, Uint8 r, Uint8 g, Uint8 b, int grow) {
    int x, y;
    placeOf(p, &x, &y);
    // Kinds 1 to 6 map to images 0 to 5. Any other kind, such as the 0 passed for the best place,
    // leaves the frame empty.
    if (kind >= 1 && kind <= 6) blitWhole(assets.blokImages[kind - 1], s, x, y);
    // With grow 0 the frame lies one pixel outside the 16-pixel image. Each step of grow moves it
    // one pixel further out, so two frames on one place stay apart.
    outlineBox(s, x - 1 - grow, y - 1 - grow, x + 16 + grow, y + 16 + grow, r, g, b, 255);
}

void drawReview(const std::vector<ReviewShot>& shots, int i, const ReviewSummary& sum) {
    SDL_Surface* s = assets.screen;
    if (!s) return;
    clearScreen();
    char line[48];
    if (shots.empty()) {
        drawTextCentredMedium(s, "No shots to review", 100, White, White, White);
        drawTextSmall(s, "B: back", 4, 224, White, White, White);
        return;
    }
    // The index must lie in 0 to size - 1. showReview starts at 0 and wraps, which keeps it there.
    const ReviewShot& r = shots[i];
    for (int c = 0; c < BoardSize; ++c)
        for (int row = 0; row < BoardSize; ++row) {
            BlokType k = r.before.board.kind[c][row];
            if (k >= 1 && k <= 6) blitWhole(assets.blokImages[k - 1], s, cellAt(c), cellAt(row));
        }
    outlineBox(s, 39, 39, 200, 200, 90, 90, 90, 255);
    // The best in yellow, as a hint marks it; the shot made in white, inside
    // it when they are the same place.
    bool same = r.best.side == r.made.side && r.best.position == r.made.position;
    markPlace(s, r.made, r.before.loaded, White, White, White, 0);
    markPlace(s, r.best, 0, 255, 255, 0, same ? 1 : 0);

    int x = 238;
    std::snprintf(line, sizeof line, "Shot %d/%d", i + 1, (int)shots.size());
    drawTextSmall(s, line, x, 4, White, White, White);
    if (r.before.playerCount > 1) {
        std::snprintf(line, sizeof line, "Player %dP", r.player);
        drawTextSmall(s, line, x, 20, White, White, White);
    }
    // The plus flag prints the sign of gains as well, so 40 reads "+40" and a loss of 5 reads
    // "-5".
    std::snprintf(line, sizeof line, "Made: %+d", r.madePoints);
    drawTextSmall(s, line, x, 44, White, White, White);
    std::snprintf(line, sizeof line, "Best: %+d", r.bestPoints);
    drawTextSmall(s, line, x, 60, 255, 255, 0);
    std::snprintf(line, sizeof line, "Missed: %d", r.missed);
    if (r.missed > 0) drawTextSmall(s, line, x, 76, 255, 80, 80);
    else drawTextSmall(s, line, x, 76, White, White, White);

    drawTextSmall(s, "Good shots:", x, 100, White, White, White);
    std::snprintf(line, sizeof line, "%d%% (%d/%d)", sum.accuracy, sum.close, sum.shots);
    drawTextSmall(s, line, x, 116, White, White, White);
    drawTextSmall(s, "Missed in all:", x, 136, White, White, White);
    std::snprintf(line, sizeof line, "%d", sum.missed);
    drawTextSmall(s, line, x, 152, White, White, White);

    // Button names spelt out: the font draws '<' and '>' as button faces.
    drawTextSmall(s, "LEFT, RIGHT:", x, 172, White, White, White);
    drawTextSmall(s, "other shots", x, 186, White, White, White);
    drawTextSmall(s, "A: worst", x, 204, White, White, White);
    drawTextSmall(s, "B: back", x, 220, White, White, White);
}

}  // namespace

std::vector<ReviewShot> reviewGame(const std::vector<GameShot>& shots) {
    std::vector<ReviewShot> out;
    out.reserve(shots.size());
    // The first shot is judged from Top, position 1, and each later one from the place of the shot
    // before it, so the shots must be in playing order.
    ShotPlace from{Top, 1};
    for (const GameShot& g : shots) {
        ShotPlace made{g.side, g.position};
        out.push_back(reviewShot(g.before, made, from));
        from = made;
    }
    return out;
}

ReviewSummary reviewSummary(const std::vector<ReviewShot>& shots, int players, int computerSeats) {
    // The clamp to 1..6 keeps the loop below inside people[6].
    if (players < 1) players = 1;
    if (players > 6) players = 6;
    bool people[6] = {};
    // Computers take the last seats: 4 players with 1 computer give firstComputer 3, so seats 0 to
    // 2 are people. When every seat is a computer, the null passed below replaces the array.
    int firstComputer = computerSeats > 0 && computerSeats < players ? players - computerSeats : players;
    for (int p = 0; p < firstComputer; ++p) people[p] = true;
    return summarise(shots, computerSeats >= players ? nullptr : people);
}

void reviewLine(const ReviewSummary& sum, char* buf, int size) {
    // snprintf takes an unsigned size, so a negative one would turn into a huge limit.
    if (size <= 0) return;
    std::snprintf(buf, size, "Review (X): %d%% good shots, %d missed", sum.accuracy, sum.missed);
}

void showReview(const std::vector<ReviewShot>& shots, const ReviewSummary& summary) {
    const std::vector<int> worst = worstFirst(shots);
    // nextWorst is the place in the worst list, separate from the shot index i. Walking with LEFT
    // or RIGHT does not move it, so A carries on down the list where it left off.
    int n = (int)shots.size(), i = 0, nextWorst = 0;
    drawReview(shots, i, summary);
    presentFrame();
    for (;;) {
        platform::screenInput = {"review", buttonBit(BtnLeft) | buttonBit(BtnRight) | buttonBit(BtnA) |
                                               buttonBit(BtnB)};
        bool redraw = false, leave = false;
        SDL_Event e;
        while (platform::pollEvent(&e)) {
            if (e.type == SDL_JOYBUTTONUP) {
                releaseButton(e.jbutton.button);
                continue;
            }
            // With no shots only B does anything. This also keeps the remainders by n below from
            // dividing by zero.
            if (e.type != SDL_JOYBUTTONDOWN || n == 0) {
                if (e.type == SDL_JOYBUTTONDOWN && e.jbutton.button == BtnB) leave = true;
                continue;
            }
            switch (e.jbutton.button) {
                // Adding n - 1 steps back without going negative: with 5 shots, index 0 becomes 4.
                case BtnLeft: i = (i + n - 1) % n, redraw = true; break;
                case BtnRight: i = (i + 1) % n, redraw = true; break;
                case BtnA:
                    if (!worst.empty()) {
                        i = worst[nextWorst];
                        nextWorst = (nextWorst + 1) % (int)worst.size();
                        redraw = true;
                    }
                    break;
                case BtnB: leave = true; break;
                default: break;
            }
        }
        if (leave) break;
        // The queue is emptied first, so several presses in one frame cost a single redraw.
        if (redraw) {
            drawReview(shots, i, summary);
            presentFrame();
        }
        platform::frameWait();
    }
}
